// JSON text pieces for the documents the bench writes by hand (the trace and
// the run document): their shapes are fixed, so a writer library would add
// nothing but a dependency.
#pragma once

#include <string>
#include <string_view>

namespace replaykit {

// A JSON string literal of `text`: quotes, backslashes and control
// characters escaped, well-formed UTF-8 as it stands, and every other byte
// replaced by U+FFFD.
std::string json_string(std::string_view text);

} // namespace replaykit
