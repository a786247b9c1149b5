#include "codegen/exchange/snapshot/string_boundary.hpp"

#include <cstring>

namespace vexa_codegen::exchange::json {
namespace {

// Without a backslash every quote opens or closes a string, so the parity of
// their count decides, and the last one is the opening quote when it is odd.
// A parity folds into one byte, so the loop vectorises with no widening;
// snapshots rarely hold a backslash at all.
std::size_t prefix_without_escapes(std::string_view text) {
  unsigned char odd = 0;
  for (const char c : text)
    odd ^= static_cast<unsigned char>(c == '"');
  if (odd == 0)
    return text.size();
  return text.rfind('"');
}

std::size_t prefix_with_escapes(std::string_view text) {
  bool in_string = false;
  std::size_t opening = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at; // the escaped byte, whatever it is
    } else if (text[at] == '"') {
      in_string = !in_string;
      if (in_string)
        opening = at;
    }
  }
  return in_string ? opening : text.size();
}

} // namespace

std::size_t string_closed_prefix(std::string_view text) {
  if (text.empty())
    return 0;
  if (std::memchr(text.data(), '\\', text.size()) == nullptr)
    return prefix_without_escapes(text);
  return prefix_with_escapes(text);
}

} // namespace vexa_codegen::exchange::json
