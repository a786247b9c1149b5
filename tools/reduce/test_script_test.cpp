// Running interestingness scripts: what the script is given, how each way it
// can end is told apart, that a script past its time limit is killed with
// its children, and the refusals of scripts that cannot be run.
#include "tools/reduce/test_script.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace replaykit_reduce {
namespace {

namespace fs = std::filesystem;

// Writes a script into the test's temporary folder with the given mode.
fs::path script(const std::string &name, const std::string &text,
                fs::perms mode = fs::perms::owner_all) {
  // The prefix keeps these files apart from others in the shared temporary folder; reusing a name
  // rewrites that file.
  const fs::path path = fs::path(testing::TempDir()) / ("replaykit_reduce_" + name);
  // The temporary stream is closed at the end of this statement, so the text is flushed before the
  // mode is set and the script runs.
  std::ofstream(path) << text;
  // The default, owner_all, makes the script executable; plain.sh is given only read and write.
  fs::permissions(path, mode);
  return path;
}

ScriptEnding ran(const fs::path &path, const fs::path &candidate = "/tmp/candidate.json",
                 std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto ending = run_test_script(path, candidate, limit);
  EXPECT_TRUE(ending.has_value()) << (ending ? "" : ending.error().message);
  // A start failure yields Exited with value -1, so `holds` is false and later checks fail instead
  // of crashing.
  return ending.value_or(ScriptEnding{.kind = ScriptEnding::Kind::Exited, .value = -1});
}

TEST(TestScript, TellsTheWaysAScriptEnds) {
  const auto limit = std::chrono::seconds(60);
  // `test` exits 0 only when the first argument is exactly the default candidate path, which
  // checks that the path is passed as the script's argument.
  const fs::path named = script("named.sh", "#!/bin/sh\ntest \"$1\" = /tmp/candidate.json\n");
  const ScriptEnding holds_for_it = ran(named);
  EXPECT_TRUE(holds(holds_for_it));
  EXPECT_EQ(describe(holds_for_it, limit), "it exited with status 0");
  EXPECT_FALSE(holds(ran(named, "/tmp/other.json")));

  const ScriptEnding three = ran(script("three.sh", "#!/bin/sh\nexit 3\n"));
  EXPECT_FALSE(holds(three));
  EXPECT_EQ(describe(three, limit), "it exited with status 3");

  // The script sends TERM to itself, so `exit 0` never runs and the ending is signal 15.
  const ScriptEnding killed = ran(script("killed.sh", "#!/bin/sh\nkill -TERM $$\nexit 0\n"));
  EXPECT_FALSE(holds(killed));
  EXPECT_EQ(describe(killed, limit), "it was killed by signal 15");

  // The script's output goes nowhere: a script that writes a lot still ends.
  EXPECT_TRUE(holds(ran(script("chatty.sh", "#!/bin/sh\nseq 1 200000\nseq 1 200000 >&2\n"))));
}

// Whether process `pid` is gone or only waits to be reaped.
bool ended(const std::string &pid) {
  // The process state letter follows the last ") ", because the command name in parentheses may
  // itself contain spaces or parentheses.
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const auto state = text.rfind(") ");
  // The process counts as ended when its stat file cannot be read, has no ") ", or shows state 'Z'
  // (a zombie that has not been reaped).
  return !stat || state == std::string::npos || text[state + 2] == 'Z';
}

TEST(TestScript, AScriptPastItsLimitIsKilledWithItsChildren) {
  const fs::path child_file = fs::path(testing::TempDir()) / "replaykit_reduce_child.pid";
  // The script backgrounds a 30-second sleep, writes its pid to the file given as the candidate
  // path, and waits. Only the group kill at the one-second limit can end it sooner.
  const fs::path slow = script("slow.sh", "#!/bin/sh\nsleep 30 &\necho $! > \"$1\"\nwait\n");
  const auto start = std::chrono::steady_clock::now();
  const ScriptEnding ending = ran(slow, child_file, std::chrono::seconds(1));
  // Twenty seconds is well below the sleep's 30, so passing means the wait did not last until the
  // sleep finished.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(ending.kind, ScriptEnding::Kind::TimedOut);
  EXPECT_FALSE(holds(ending));
  EXPECT_EQ(describe(ending, std::chrono::seconds(1)), "it ran past its 1-second time limit");

  std::string child;
  std::ifstream(child_file) >> child;
  ASSERT_FALSE(child.empty());
  bool child_ended = false;
  // This polls up to 200 times, 10 ms apart (about two seconds), because the killed sleep is not
  // this process's child and may linger briefly.
  for (int i = 0; i < 200 && !child_ended; ++i) {
    child_ended = ended(child);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(child_ended) << "sleep " << child << " outlived its script";
}

TEST(TestScript, ScriptsThatCannotRunAreRefused) {
  const fs::path folder = fs::path(testing::TempDir()) / "replaykit_reduce_folder";
  fs::create_directories(folder);
  const fs::path plain =
      script("plain.sh", "#!/bin/sh\nexit 0\n", fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    fs::path path;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"/nonexistent/test.sh", "No such file or directory (os error 2)"},
      {folder, "Is a directory (os error 21)"},
      {plain, "it is not executable (Permission denied (os error 13))"},
  };
  for (const Case &c : cases) {
    const auto checked = check_test_script(c.path, "given.sh");
    ASSERT_FALSE(checked.has_value()) << c.path;
    // The message names the path as shown ("given.sh"), not the path that was checked.
    EXPECT_EQ(checked.error().message, "cannot run --test script given.sh");
    EXPECT_EQ(checked.error().causes, std::vector<std::string>{c.cause}) << c.path;
  }
  // A script that is only an interpreter line passes, because the check looks only at existence,
  // kind and execute permission.
  EXPECT_TRUE(check_test_script(script("fine.sh", "#!/bin/sh\n"), "fine.sh").has_value());

  // Executable, but not a program the system can start.
  const fs::path no_interpreter = script("no_interpreter.sh", "exit 0\n");
  const auto started = run_test_script(no_interpreter, "/tmp/c.json", std::chrono::seconds(5));
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().message, "run --test script " + no_interpreter.string());
  EXPECT_EQ(started.error().causes, std::vector<std::string>{"Exec format error (os error 8)"});
}

} // namespace
} // namespace replaykit_reduce
