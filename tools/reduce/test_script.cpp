// The script is started with posix_spawn rather than fork, which is safe
// while other threads run tests of their own. Its end is polled with
// waitpid, backing off from a fraction of a millisecond to a few
// milliseconds, which costs little against a script that starts a bench.
#include "tools/reduce/test_script.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "codegen/exchange/snapshot/snapshot_json.hpp"

extern char **environ;

namespace replaykit_reduce {
namespace {

using vexa_codegen::exchange::os_error_text;

replaykit::ContextError start_failure(const std::filesystem::path &script, int error_number) {
  return {fmt::format("run --test script {}", script.string()), {os_error_text(error_number)}};
}

// The standard streams on /dev/null and a process group of its own, so that
// a timed-out script's children are killed with it.
struct SpawnSettings {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};

  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSettings(const SpawnSettings &) = delete;
  SpawnSettings &operator=(const SpawnSettings &) = delete;
};

ScriptEnding ending_of(int status) {
  if (WIFEXITED(status))
    return {.kind = ScriptEnding::Kind::Exited, .value = WEXITSTATUS(status)};
  return {.kind = ScriptEnding::Kind::KilledBySignal, .value = WTERMSIG(status)};
}

// Waits for the script until the deadline; none when it is still running
// then, an errno value when it cannot be waited for.
std::expected<std::optional<ScriptEnding>, int>
wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid)
      return ending_of(status);
    if (ended < 0 && errno != EINTR)
      return std::unexpected(errno);
    if (std::chrono::steady_clock::now() >= deadline)
      return std::nullopt;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(5));
  }
}

} // namespace

bool holds(const ScriptEnding &ending) {
  return ending.kind == ScriptEnding::Kind::Exited && ending.value == 0;
}

std::string describe(const ScriptEnding &ending, std::chrono::seconds time_limit) {
  switch (ending.kind) {
  case ScriptEnding::Kind::Exited:
    return fmt::format("it exited with status {}", ending.value);
  case ScriptEnding::Kind::KilledBySignal:
    return fmt::format("it was killed by signal {}", ending.value);
  case ScriptEnding::Kind::TimedOut:
    return fmt::format("it ran past its {}-second time limit", time_limit.count());
  }
  return {};
}

std::expected<void, replaykit::ContextError> check_test_script(const std::filesystem::path &script,
                                                               const std::string &shown) {
  const auto refuse = [&](std::string cause) {
    return std::unexpected(replaykit::ContextError{
        fmt::format("cannot run --test script {}", shown), {std::move(cause)}});
  };
  struct stat status {};
  if (::stat(script.c_str(), &status) != 0)
    return refuse(os_error_text(errno));
  if (S_ISDIR(status.st_mode))
    return refuse(os_error_text(EISDIR));
  if (::access(script.c_str(), X_OK) != 0)
    return refuse(fmt::format("it is not executable ({})", os_error_text(errno)));
  return {};
}

std::expected<ScriptEnding, replaykit::ContextError>
run_test_script(const std::filesystem::path &script, const std::filesystem::path &candidate,
                std::chrono::seconds time_limit) {
  const SpawnSettings settings;
  std::string program = script.string();
  std::string argument = candidate.string();
  char *argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  if (const int error = ::posix_spawn(&pid, program.c_str(), &settings.actions,
                                      &settings.attributes, argv, environ);
      error != 0)
    return std::unexpected(start_failure(script, error));
  auto ending = wait_until(pid, deadline);
  if (!ending)
    return std::unexpected(
        replaykit::ContextError{fmt::format("wait for --test script {}", script.string()),
                                {os_error_text(ending.error())}});
  if (*ending)
    return **ending;
  // The group has the script's id; killing it takes the script's children
  // along, and only them.
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ScriptEnding{.kind = ScriptEnding::Kind::TimedOut, .value = SIGKILL};
}

} // namespace replaykit_reduce
