// What makes a candidate interesting, as the command line chose it.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <variant>

namespace replaykit_reduce {

// The bench fails with the same outermost message and the same first cause
// as on the input (the default).
struct SameFailure {};

// The bench fails with an error whose text, as it prints it on standard
// error, contains `text`.
struct ErrorMatch {
  std::string text;
};

// A script, given the candidate's path, exits with status 0 within the time
// limit.
struct ScriptTest {
  std::filesystem::path script;
  // The path as the command line gave it, for messages.
  std::string shown;
  std::chrono::seconds time_limit{60};
};

using Criterion = std::variant<SameFailure, ErrorMatch, ScriptTest>;

} // namespace replaykit_reduce
