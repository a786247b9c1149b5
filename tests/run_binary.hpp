// Runs a built executable of this project the way a user does and captures
// what it printed and how it exited, for the end-to-end tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace replaykit_tests {

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1; // exit status; -1 when the process did not exit normally
};

struct Environment {
  // Variables to set (or, with std::nullopt, to remove) for the child.
  std::map<std::string, std::optional<std::string>> changes;
};

ProcessResult run_process(const std::string &program, const std::vector<std::string> &args,
                          const Environment &environment = {});

// Runs the built replaykit with `args`.
ProcessResult run_replaykit(const std::vector<std::string> &args,
                            const Environment &environment = {});

// Runs the built replaykit-reduce with `args`.
ProcessResult run_reduce(const std::vector<std::string> &args);

// The path of a fixture snapshot under tests/fixtures.
std::string fixture(const std::string &name);

// A fresh path in the test's temporary directory.
std::string temp_path(const std::string &name);

// The bytes of a file; empty when it cannot be read.
std::string file_contents(const std::string &path);

// Writes `text` to a fresh temporary file and returns its path.
std::string write_temp(const std::string &name, const std::string &text);

// Like `write_temp`, for a script its owner may run.
std::string write_script(const std::string &name, const std::string &text);

} // namespace replaykit_tests
