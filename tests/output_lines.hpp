// Splits a program's standard output into its lines, for tests that compare
// report lines one by one.
#pragma once

#include <string>
#include <vector>

namespace replaykit_tests {

// The lines of `text` without their line ends; a final line without a line
// end counts too.
inline std::vector<std::string> output_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

} // namespace replaykit_tests
