// replaykit-reduce's refusals and errors through the built binary: inputs
// that are not interesting, inputs and outputs that cannot be read or
// written, scripts that cannot be run, and bad command lines. Each ends with
// its exact message (status 1) or the usage (status 2), prints nothing on
// standard output, and leaves a file already at the output path as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/run_binary.hpp"

namespace replaykit_tests {
namespace {

// One refusal case: `args` go to replaykit-reduce unchanged, and `err` is the exact standard-error
// text expected. The last element of `args` labels any failed expectation, so it should be the
// argument that tells the case apart.
struct Refusal {
  std::vector<std::string> args;
  std::string err;
};

// Runs each case with an output file already in place and expects the
// refusal to leave it alone.
void expect_refusals(const std::vector<Refusal> &refusals, const std::string &out) {
  // Rewrites the kept file before every case, so each case starts from the same bytes and is
  // judged on its own. This works only because `write_temp("kept.json", ...)` resolves to the same
  // path as `temp_path("kept.json")`, which both callers pass as `out`.
  for (const Refusal &refusal : refusals) {
    write_temp("kept.json", "earlier bytes");
    const auto result = run_reduce(refusal.args);
    const std::string shown = refusal.args.back();
    EXPECT_EQ(result.status, 1) << shown;
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_EQ(result.err, refusal.err) << shown;
    // A refusal must neither truncate nor replace a file already at the output path, whichever
    // step failed.
    EXPECT_EQ(file_contents(out), "earlier bytes") << shown;
  }
}

// The passing fixture completes without an error, so it is refused with or without `--match`. The
// failing fixture is refused when the phase, the match text or the `--test` script says it is not
// interesting.
TEST(ReduceRefusal, InputsThatAreNotInterestingAreRefused) {
  const std::string out = temp_path("kept.json");
  const std::string passing = fixture("scheduled_phases.json");
  const std::string failing = fixture("reduce_loopback.json");
  // Written by `write_script`, so it can be executed. Its status 3 reappears in the expected
  // cause.
  const std::string fails_with_three = write_script("exit_three.sh", "#!/bin/sh\nexit 3\n");
  // Sleeps well past the `--timeout 1` given below, so the reducer has to stop it and report the
  // 1-second limit instead of waiting 30 seconds.
  const std::string slow = write_script("slow.sh", "#!/bin/sh\nsleep 30\n");
  // Builds the message for an input that the bench completes without an error, naming the input
  // path. Example: for `/x/a.json` it is "Error: nothing to reduce: the bench completes /x/a.json
  // with these options without an error" followed by a newline.
  const auto nothing = [](const std::string &path) {
    return "Error: nothing to reduce: the bench completes " + path +
           " with these options without an error\n";
  };
  expect_refusals(
      {
          {{passing, "-o", out}, nothing(passing)},
          {{passing, "-o", out, "--match", "invariant"}, nothing(passing)},
          // Phase 57 fails, but only phase 3 is run.
          {{failing, "-o", out, "--phase", "3"}, nothing(failing)},
          {{failing, "-o", out, "--match", "overlapping"},
           "Error: the bench's error on " + failing +
               " does not contain \"overlapping\"\n\nCaused by:\n    exchange schedule is not "
               "encodable: unencodable initial send control\n"},
          {{failing, "-o", out, "--test", fails_with_three},
           "Error: the --test script " + fails_with_three + " does not hold for " + failing +
               "\n\nCaused by:\n    it exited with status 3\n"},
          {{failing, "-o", out, "--test", slow, "--timeout", "1"},
           "Error: the --test script " + slow + " does not hold for " + failing +
               "\n\nCaused by:\n    it ran past its 1-second time limit\n"},
      },
      out);
}

// Covers a missing input, an output path in a missing directory or naming a directory, and
// `--test` scripts that are missing, not executable or a directory. Each case has its exact
// message and a preserved earlier output.
TEST(ReduceRefusal, UnreadableInputsUnwritableOutputsAndUnrunnableScripts) {
  const std::string out = temp_path("kept.json");
  const std::string failing = fixture("reduce_loopback.json");
  const std::string missing = temp_path("missing.json");
  // Uses `write_temp` rather than `write_script`, so the file never gets the owner-execute
  // permission, and running it fails with permission denied.
  const std::string not_executable = write_temp("not_executable.sh", "#!/bin/sh\nexit 0\n");
  // The temporary directory itself serves both as an output path and as a `--test` script, so both
  // errors read "Is a directory".
  const std::string folder = testing::TempDir();
  const std::string missing_script = temp_path("missing.sh");
  // The folder is never created, so opening the output fails with error 2 even though the input is
  // fine.
  const std::string no_folder = temp_path("no_such_folder") + "/out.json";
  const auto cannot_run = [](const std::string &script, const std::string &cause) {
    return "Error: cannot run --test script " + script + "\n\nCaused by:\n    " + cause + "\n";
  };
  expect_refusals(
      {
          {{missing, "-o", out},
           "Error: open " + missing +
               "\n\nCaused by:\n    No such file or directory (os error 2)\n"},
          // The iteration count is refused before the input is opened, as by the bench.
          {{missing, "-o", out, "--iterations", "0"}, "Error: --iterations must be nonzero\n"},
          {{failing, "-o", no_folder},
           "Error: write " + no_folder +
               "\n\nCaused by:\n    No such file or directory (os error 2)\n"},
          {{failing, "-o", folder},
           "Error: write " + folder + "\n\nCaused by:\n    Is a directory (os error 21)\n"},
          {{failing, "-o", out, "--test", missing_script},
           cannot_run(missing_script, "No such file or directory (os error 2)")},
          {{failing, "-o", out, "--test", not_executable},
           cannot_run(not_executable, "it is not executable (Permission denied (os error 13))")},
          {{failing, "-o", out, "--test", folder},
           cannot_run(folder, "Is a directory (os error 21)")},
      },
      out);

  // Truncated JSON. Only the message prefix up to the cause is pinned, because the parser's own
  // wording of the cause is not fixed here.
  const std::string broken = write_temp("broken.json", "{\"schema_version\": 3,");
  const auto parse = run_reduce({broken, "-o", out});
  EXPECT_EQ(parse.status, 1);
  // With a start position of 0, `rfind` only looks for the prefix at the very start, so a result
  // of 0 means "starts with".
  EXPECT_EQ(parse.err.rfind("Error: parse " + broken + "\n\nCaused by:\n    ", 0), 0u) << parse.err;
}

// Each command line should be rejected by argument handling: status 2, a lowercase "error: " line
// and the usage text, all on standard error.
TEST(ReduceRefusal, BadCommandLinesExitWithStatusTwoAndTheUsage) {
  const std::string failing = fixture("reduce_loopback.json");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {failing},
      {failing, "-o", "out.json", "--jobs", "0"},
      {failing, "-o", "out.json", "--trace-out", "trace.json"},
      {failing, "-o", "out.json", "--test", "t.sh", "--phase", "57"},
      {failing, "-o", "out.json", "--stream-words", "4", "--priority", "combined"},
  };
  for (const auto &args : cases) {
    const auto result = run_reduce(args);
    // An empty case has no last argument to show, and calling `back()` on it is not allowed, so it
    // is labelled "(none)".
    const std::string shown = args.empty() ? "(none)" : args.back();
    EXPECT_EQ(result.status, 2) << shown;
    EXPECT_EQ(result.out, "") << shown;
    // The lowercase "error: " sets these usage errors apart from the capitalised "Error: "
    // refusals, which exit with status 1.
    EXPECT_EQ(result.err.rfind("error: ", 0), 0u) << shown;
    EXPECT_NE(result.err.find("Usage: replaykit-reduce [OPTIONS] SNAPSHOT"), std::string::npos)
        << shown;
  }
  // `--help` prints the same usage text, but on standard output and with status 0.
  const auto help = run_reduce({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: replaykit-reduce [OPTIONS] SNAPSHOT"), std::string::npos);
}

} // namespace
} // namespace replaykit_tests
