// The bench's command-line convention for numbers, shared with its companion
// tools: CLI11 would accept hexadecimal, octal and signed forms for integers;
// the bench takes plain decimal digits only.
#pragma once

#include <algorithm>
#include <string>

#include <CLI/CLI.hpp>

namespace replaykit {

inline const CLI::Validator decimal_integer(
    [](std::string &text) -> std::string {
      const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
      return digits ? std::string() : "Value " + text + " is not a decimal integer";
    },
    "", "DECIMAL");

} // namespace replaykit
