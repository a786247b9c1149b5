// Child-process plumbing for the end-to-end tests: the child's standard
// output and error go to temporary files, so neither stream can block the
// other, and are read back once the child has exited.
#include "tests/run_binary.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// The process environment, declared here so `child_environment` can copy the parent's variables.
extern char **environ;

namespace replaykit_tests {
namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds the child's environment as `NAME=value` strings. It starts from the parent's variables,
// drops the two logging variables, then applies the test's changes: a value sets the variable and
// `std::nullopt` removes it. The `std::map` orders the result by name, and entries without '=' are
// dropped.
std::vector<std::string> child_environment(const Environment &environment) {
  std::map<std::string, std::string> variables;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos)
      variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // The tests decide about logging themselves.
  variables.erase("VEXA_LOG");
  variables.erase("VEXA_LOG_FORMAT");
  for (const auto &[name, value] : environment.changes) {
    if (value)
      variables[name] = *value;
    else
      variables.erase(name);
  }
  std::vector<std::string> out;
  for (const auto &[name, value] : variables)
    out.push_back(name + "=" + value);
  return out;
}

} // namespace

ProcessResult run_process(const std::string &program, const std::vector<std::string> &args,
                          const Environment &environment) {
  // Numbers each call so its capture files get their own names. `temp_path` adds the process id,
  // so separate test processes do not collide either.
  static int counter = 0;
  const std::string out_path = temp_path("child_" + std::to_string(++counter) + ".out");
  const std::string err_path = out_path + ".err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is `/dev/null`, so a child that reads input sees end-of-file at once.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // `O_TRUNC` clears anything left in a file of the same name before the child writes.
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);

  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // The `char *` entries point into the strings of `argv_text` and `env_text`. Those vectors must
  // stay alive and unchanged until `posix_spawn` returns.
  for (auto &arg : argv_text)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  auto env_text = child_environment(environment);
  std::vector<char *> envp;
  for (auto &entry : env_text)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  ProcessResult result;
  pid_t pid = 0;
  // `posix_spawn` does not search `PATH`, so `program` must be a usable path such as the
  // build-defined binary paths.
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // If the spawn fails, the test is marked failed but keeps running. The result keeps status -1
  // and empty output.
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return result;
  }
  int status = 0;
  // The child writes to files rather than pipes, so waiting for it here cannot deadlock on a full
  // pipe.
  waitpid(pid, &status, 0);
  // A child ended by a signal reports -1, which no test expects as an exit status.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  // The capture files are deleted once they have been read.
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return result;
}

ProcessResult run_replaykit(const std::vector<std::string> &args, const Environment &environment) {
  return run_process(REPLAYKIT_BINARY, args, environment);
}

ProcessResult run_reduce(const std::vector<std::string> &args) {
  // Takes no `Environment`, so the child gets the parent's variables minus the two logging ones.
  return run_process(REPLAYKIT_REDUCE_BINARY, args);
}

std::string fixture(const std::string &name) {
  return std::string(REPLAYKIT_FIXTURES) + "/" + name;
}

// Example: the name "kept.json" in process 4242 gives `<TempDir>replaykit_4242_kept.json`. The
// same name always gives the same path within one process, which is how helpers and tests meet on
// one file.
std::string temp_path(const std::string &name) {
  return testing::TempDir() + "replaykit_" + std::to_string(getpid()) + "_" + name;
}

std::string file_contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string write_temp(const std::string &name, const std::string &text) {
  const std::string path = temp_path(name);
  // The temporary stream flushes and closes at the end of this statement, so the file is complete
  // before its path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string write_script(const std::string &name, const std::string &text) {
  const std::string path = write_temp(name, text);
  // Replaces the mode with exactly read, write and execute for the owner.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

} // namespace replaykit_tests
