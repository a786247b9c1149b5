// Strings as double-quoted, JSON-escaped text: quotes, backslashes and
// control characters escaped, so the text stays one token on one line. Log
// lines and the debug forms of errors that carry text both use it.
#pragma once

#include <string>
#include <string_view>

namespace vexa_runtime {

void append_quoted(std::string_view text, std::string &out);

inline std::string quoted(std::string_view text) {
  std::string out;
  append_quoted(text, out);
  return out;
}

} // namespace vexa_runtime
