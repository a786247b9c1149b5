// The progress line through a real pseudo-terminal: the built bench runs
// with its standard error (and in one case its standard output too) on the
// terminal side of a pty, and the test reads what the terminal received.
// The line must appear, be erased before the run ends and before any line of
// standard output, and leave standard output as it is without it.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <optional>
#include <pty.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/output_lines.hpp"
#include "tests/run_binary.hpp"

extern char **environ;

namespace replaykit_tests {
namespace {

constexpr unsigned short terminal_columns = 60;
const std::string erase = "\r\x1b[K";

struct TerminalRun {
  std::string terminal; // everything the terminal received
  std::string out;      // standard output, when it went to a file
  int status = -1;
};

// The environment without the variables that decide about logging and the
// progress line, then `changes`.
std::vector<std::string> environment(const std::map<std::string, std::string> &changes) {
  std::map<std::string, std::string> variables;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos)
      variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const char *name : {"CI", "VEXA_LOG", "VEXA_LOG_FORMAT"})
    variables.erase(name);
  for (const auto &[name, value] : changes)
    variables[name] = value;
  std::vector<std::string> out;
  for (const auto &[name, value] : variables)
    out.push_back(name + "=" + value);
  return out;
}

enum class Stdout { File, Terminal };

// Runs the bench with standard error on a 60-column pseudo-terminal.
TerminalRun run_on_terminal(const std::vector<std::string> &args, Stdout stdout_to,
                            const std::map<std::string, std::string> &changes = {}) {
  TerminalRun run;
  int master = -1;
  int slave = -1;
  winsize size{.ws_row = 24, .ws_col = terminal_columns, .ws_xpixel = 0, .ws_ypixel = 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty failed";
    return run;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  const std::string out_path = temp_path("terminal_run.out");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdout_to == Stdout::File)
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  else
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
  posix_spawn_file_actions_adddup2(&actions, slave, 2);
  posix_spawn_file_actions_addclose(&actions, slave);

  std::vector<std::string> argv_text{REPLAYKIT_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &arg : argv_text)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  auto env_text = environment(changes);
  std::vector<char *> envp;
  for (auto &entry : env_text)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, REPLAYKIT_BINARY, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(slave);
  if (spawned != 0) {
    close(master);
    ADD_FAILURE() << "cannot start the bench";
    return run;
  }
  // Read until the terminal side is closed by the child's exit (EIO), so the
  // child never waits on a full terminal buffer.
  char buffer[4096];
  while (true) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0)
      run.terminal.append(buffer, static_cast<std::size_t>(got));
    else if (got < 0 && errno == EINTR)
      continue;
    else
      break;
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (stdout_to == Stdout::File)
    run.out = file_contents(out_path);
  return run;
}

// The terminal's bytes split into the progress line's drawings ("\r", text,
// erase to line end) and erasures ("\r", erase to line end), and everything
// else, which must never arrive while a drawing is on the screen.
struct Transcript {
  std::vector<std::string> drawings;
  std::size_t erasures = 0;
  std::string other;
  bool torn = false;
  bool visible_at_end = false;
};

Transcript read_transcript(const std::string &terminal) {
  Transcript transcript;
  bool visible = false;
  for (std::size_t at = 0; at < terminal.size();) {
    if (terminal[at] == '\r') {
      const std::size_t end = terminal.find("\x1b[K", at);
      const std::size_t line_break = terminal.find_first_of("\r\n", at + 1);
      if (end != std::string::npos && end < line_break) {
        if (end == at + 1)
          ++transcript.erasures;
        else
          transcript.drawings.push_back(terminal.substr(at + 1, end - at - 1));
        visible = end != at + 1;
        at = end + 3;
        continue;
      }
    }
    if (visible)
      transcript.torn = true;
    transcript.other += terminal[at];
    ++at;
  }
  transcript.visible_at_end = visible;
  return transcript;
}

std::vector<std::string> masked_lines(const std::string &text) {
  const std::regex milliseconds(R"(Ms=\d+\.\d{3})");
  std::vector<std::string> lines;
  for (const std::string &line : output_lines(text))
    lines.push_back(std::regex_replace(line, milliseconds, "Ms=T"));
  return lines;
}

TEST(ProgressLine, AppearsOnATerminalIsErasedAndLeavesStandardOutputAsItIs) {
  const std::vector<std::string> args{fixture("scheduled_phases.json"), "--warmup", "1",
                                      "--iterations", "3"};
  const auto run = run_on_terminal(args, Stdout::File);
  ASSERT_EQ(run.status, 0) << run.terminal;
  const Transcript transcript = read_transcript(run.terminal);
  EXPECT_EQ(transcript.other, "") << run.terminal;
  ASSERT_FALSE(transcript.drawings.empty()) << run.terminal;
  EXPECT_TRUE(transcript.drawings.front().starts_with("phase 1/2 (ID 7) | estimate | "))
      << transcript.drawings.front();
  for (const std::string &drawing : transcript.drawings)
    EXPECT_LT(drawing.size(), terminal_columns) << drawing;
  EXPECT_FALSE(transcript.visible_at_end);
  EXPECT_TRUE(run.terminal.ends_with(erase));

  const auto plain = run_replaykit(args);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(masked_lines(run.out), masked_lines(plain.out));
}

TEST(ProgressLine, IsAbsentWithNoProgressOrUnderCi) {
  const std::string snapshot = fixture("scheduled_phases.json");
  const auto asked_off = run_on_terminal({snapshot, "--no-progress"}, Stdout::File);
  EXPECT_EQ(asked_off.status, 0);
  EXPECT_EQ(asked_off.terminal, "");
  for (const char *value : {"true", ""}) {
    const auto ci = run_on_terminal({snapshot}, Stdout::File, {{"CI", value}});
    EXPECT_EQ(ci.status, 0);
    EXPECT_EQ(ci.terminal, "") << "CI=" << value;
  }
}

// Output, log and dump lines on the same terminal as the line: it is erased
// before each of them and drawn again only between whole lines.
TEST(ProgressLine, NeverTearsOutputOrLogLinesOnTheSameTerminal) {
  const std::vector<std::string> args{
      fixture("dump_and_slack.json"), "--iterations", "2", "--slack-report", "--dump-tile", "1"};
  const std::map<std::string, std::string> logging{{"VEXA_LOG", "debug"},
                                                   {"VEXA_LOG_FORMAT", "json"}};
  const auto run = run_on_terminal(args, Stdout::Terminal, logging);
  ASSERT_EQ(run.status, 0) << run.terminal;
  const Transcript transcript = read_transcript(run.terminal);
  EXPECT_FALSE(transcript.torn) << run.terminal;
  EXPECT_FALSE(transcript.drawings.empty());
  EXPECT_GT(transcript.erasures, 0u);
  EXPECT_FALSE(transcript.visible_at_end);

  // The terminal turns each line feed into a carriage return and a line
  // feed; what remains of the output is the run's lines, log lines
  // included.
  const std::string output = std::regex_replace(transcript.other, std::regex("\r\n"), "\n");
  std::vector<std::string> log_lines;
  std::vector<std::string> report_lines;
  for (const std::string &line : masked_lines(output))
    (line.starts_with("{") ? log_lines : report_lines).push_back(line);
  EXPECT_FALSE(log_lines.empty());
  const auto plain = run_replaykit(args);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(report_lines, masked_lines(plain.out));
}

// An error message goes to standard error after the line is gone.
TEST(ProgressLine, IsGoneBeforeAnErrorMessage) {
  const auto run =
      run_on_terminal({fixture("dump_and_slack.json"), "--dump-tile", "12"}, Stdout::File);
  EXPECT_EQ(run.status, 1);
  const Transcript transcript = read_transcript(run.terminal);
  EXPECT_FALSE(transcript.torn);
  EXPECT_EQ(std::regex_replace(transcript.other, std::regex("\r\n"), "\n"),
            "Error: logical tile 12 is out of range\n");
}

} // namespace
} // namespace replaykit_tests
