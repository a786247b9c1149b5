// Running an interestingness script the way `--test` asks: the script alone,
// with the candidate snapshot's path as its one argument, its standard input,
// output and error on /dev/null, in a process group of its own, and with a
// time limit after which the whole group is killed. The script says
// "interesting" by exiting with status 0.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "bench/context_error.hpp"

namespace replaykit_reduce {

struct ScriptEnding {
  enum class Kind : std::uint8_t {
    Exited,
    KilledBySignal,
    // Killed by the reducer once the time limit had passed.
    TimedOut,
  };
  Kind kind = Kind::Exited;
  // The exit status, or the signal that ended the script.
  int value = 0;
};

// Whether the ending says "interesting".
bool holds(const ScriptEnding &ending);

// How the script ended, as a cause under an error: "it exited with status
// 1", "it was killed by signal 9", "it ran past its 60-second time limit".
std::string describe(const ScriptEnding &ending, std::chrono::seconds time_limit);

// Refuses a script that cannot be run: missing, a folder, or not executable.
// `shown` is the path as the command line gave it.
std::expected<void, replaykit::ContextError> check_test_script(const std::filesystem::path &script,
                                                               const std::string &shown);

// Runs the script on `candidate`. Fails only when the script cannot be
// started.
std::expected<ScriptEnding, replaykit::ContextError>
run_test_script(const std::filesystem::path &script, const std::filesystem::path &candidate,
                std::chrono::seconds time_limit);

} // namespace replaykit_reduce
