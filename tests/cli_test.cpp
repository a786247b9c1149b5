// The bench's command line, run steps and error output, exercised through the
// built binary.
#include <regex>
#include <utility>

#include <gtest/gtest.h>

#include "tests/output_lines.hpp"
#include "tests/run_binary.hpp"

namespace replaykit_tests {
namespace {

// Help and usage must appear on standard output with status 0 and an empty standard error. The
// short -V flag prints only the bench's name and version on one line.
TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  const auto help = run_replaykit({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Replay and validate production exchange scheduling without VEXA "
                          "hardware"),
            std::string::npos);
  EXPECT_NE(help.out.find("Usage: vexa-tests [OPTIONS] SNAPSHOT"), std::string::npos);
  EXPECT_NE(help.out.find("remaining-directional"), std::string::npos);
  EXPECT_EQ(help.err, "");

  const auto version = run_replaykit({"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vexa-tests 0.1.0\n");
}

// The companion tools answer --version with their own name and the
// project's version, the one the package carries.
TEST(CommandLine, CompanionToolsNameTheProjectsVersion) {
  // Each companion binary is paired with the line it must print: its own name followed by the
  // version macro. The long and the short flag must both produce exactly that line, with status 0
  // and nothing on standard error.
  const std::pair<const char *, const char *> tools[] = {
      {REPLAYKIT_COMPARE_BINARY, "replaykit-compare " REPLAYKIT_VERSION "\n"},
      {SNAPSHOT_GEN_BINARY, "snapshot-gen " REPLAYKIT_VERSION "\n"},
  };
  for (const auto &[binary, expected] : tools) {
    for (const char *flag : {"--version", "-V"}) {
      const auto result = run_process(binary, {flag});
      EXPECT_EQ(result.status, 0) << binary;
      EXPECT_EQ(result.out, expected) << binary;
      EXPECT_EQ(result.err, "") << binary;
    }
  }
}

// Runs the bench with `args`, expects the parser to refuse them with exit
// status 2 and the usage on standard error, and returns standard error.
std::string expect_parser_error(const std::vector<std::string> &args) {
  const auto result = run_replaykit(args);
  // Failures are labelled with the last argument, or with a placeholder when the argument list is
  // empty.
  const std::string shown = args.empty() ? "(no arguments)" : args.back();
  EXPECT_EQ(result.status, 2) << shown;
  EXPECT_EQ(result.out, "") << shown;
  EXPECT_NE(result.err.find("Usage: vexa-tests [OPTIONS] SNAPSHOT"), std::string::npos) << shown;
  return result.err;
}

// Every case must be refused by the parser itself, with status 2 rather than a run error. The
// cases include a missing snapshot argument and an unknown option. They include 4294967296, one
// more than the largest 32-bit unsigned value, as well as negative and hexadecimal counts and
// repeated single-use options. They also include a missing or extra value and the capitalised
// "Combined". Finally, --replay-cache, --relocate-by and --write-selected-snapshot appear without
// --select-widths, the flag the accepted cases below pair them with.
TEST(CommandLine, ParserErrorsExitWithStatusTwoAndUsage) {
  const std::string snapshot = fixture("two_phases.json");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {snapshot, "--bogus"},
      {snapshot, "--relocate-by", "4294967296", "--replay-cache", "--select-widths"},
      {snapshot, "--phase", "4294967296"},
      {snapshot, "--priority", "directional", "--select-widths"},
      {snapshot, "--priority", "Combined"},
      {snapshot, "--replay-cache"},
      {snapshot, "--relocate-by", "0"},
      {snapshot, "--write-selected-snapshot", "out.json"},
      {snapshot, "--stream-words", "4", "--priority", "combined"},
      {snapshot, "--stream-words", "4", "--select-widths"},
      {snapshot, "--warmup", "1", "--warmup", "2"},
      {snapshot, "--footprint-only", "--footprint-only"},
      {snapshot, "--phase", "1", "2"},
      {snapshot, "--phase"},
      {snapshot, "--iterations", "-1"},
      {snapshot, "--warmup", "0x10"},
  };
  for (const auto &args : cases)
    expect_parser_error(args);
}

// A flag refuses any attached value, whether true, false, an empty string or a version, and
// whether or not other options come first. Each case must still give status 2 and the usage, and
// its message must say the flag takes no value.
TEST(CommandLine, FlagsTakeNoValue) {
  const std::string snapshot = fixture("two_phases.json");
  const std::vector<std::vector<std::string>> cases = {
      {snapshot, "--footprint-only=true"},
      {snapshot, "--footprint-only=false"},
      {snapshot, "--footprint-only="},
      {snapshot, "--footprint-only", "--select-widths=1"},
      {snapshot, "--footprint-only", "--first-iteration-only=true"},
      {snapshot, "--footprint-only", "--slack-report=yes"},
      {snapshot, "--footprint-only", "--select-widths", "--replay-cache=true"},
      {"--help=1"},
      {"--version=0.1.0"},
  };
  for (const auto &args : cases)
    EXPECT_NE(expect_parser_error(args).find("takes no value"), std::string::npos) << args.back();
}

// All cases use --footprint-only and must exit with status 0. They show that --stream-words 0 and
// --relocate-by 0 (given with --select-widths and --replay-cache) are allowed. They show that
// --phase may repeat with distinct IDs and that valued options accept both the separate and the
// '=' form.
TEST(CommandLine, OptionCombinationsThatAreAccepted) {
  const std::string snapshot = fixture("two_phases.json");
  const std::vector<std::vector<std::string>> cases = {
      {snapshot, "--footprint-only", "--select-widths"},
      {snapshot, "--footprint-only", "--select-widths", "--replay-cache", "--relocate-by", "0"},
      {snapshot, "--footprint-only", "--stream-words", "0"},
      {snapshot, "--footprint-only", "--priority", "remaining-directional", "--warmup", "0"},
      {snapshot, "--footprint-only", "--phase", "3", "--phase", "7", "--dump-tile", "2"},
      {snapshot, "--footprint-only", "--phase=3", "--warmup=2", "--iterations=1"},
      {snapshot, "--footprint-only", "--select-widths",
       "--write-selected-snapshot=" + temp_path("selected.json")},
  };
  for (const auto &args : cases) {
    const auto result = run_replaykit(args);
    EXPECT_EQ(result.status, 0) << args.back() << ": " << result.err;
  }
}

// A zero iteration count is a run error (status 1), not a parser error. It is reported before the
// nonexistent snapshot path is opened, so this message is the only output.
TEST(Run, IterationCountIsCheckedBeforeTheSnapshotIsOpened) {
  const auto result = run_replaykit({"/nonexistent/snapshot.json", "--iterations", "0"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: --iterations must be nonzero\n");
}

// The top line names the operation and the path. After a blank line, the system's error follows as
// an indented cause.
TEST(Run, UnopenableSnapshotReportsTheOperatingSystemErrorAsCause) {
  const auto result = run_replaykit({"/nonexistent/snapshot.json"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: open /nonexistent/snapshot.json\n\nCaused by:\n"
                        "    No such file or directory (os error 2)\n");
}

// The file is valid JSON but lacks tile_count, so decoding fails. The reader's message, with its
// line and column, appears as the cause.
TEST(Run, UndecodableSnapshotReportsTheReaderErrorAsCause) {
  const auto path = write_temp("missing_field.json", R"({"schema_version":3,"phases":[]})");
  const auto result = run_replaykit({path});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: parse " + path +
                            "\n\nCaused by:\n    missing field `tile_count` at line 1 column 33\n");
}

// Snapshots that decode but fail validation print one line, with no cause section. The first case
// also repeats phase 1, yet only the schema version is reported, so that check comes before the
// duplicate check. Tile counts 0 and 1473 are both refused.
TEST(Run, ValidationFailuresPrintTheLoweringErrorAlone) {
  struct Case {
    std::string json;
    std::string message;
  };
  const Case cases[] = {
      {R"({"schema_version":2,"tile_count":0,"phases":[{"phase":1,"transfers":[]},)"
       R"({"phase":1,"transfers":[]}]})",
       "unsupported schema version 2 (expected 3)"},
      {R"({"schema_version":3,"tile_count":0,"phases":[]})",
       "tile count 0 is outside the Z410 topology"},
      {R"({"schema_version":3,"tile_count":1473,"phases":[]})",
       "tile count 1473 is outside the Z410 topology"},
      {R"({"schema_version":3,"tile_count":4,"phases":[{"phase":5,"transfers":[]},)"
       R"({"phase":6,"transfers":[]},{"phase":5,"transfers":[]}]})",
       "duplicate phase 5"},
  };
  for (const auto &c : cases) {
    const auto result = run_replaykit({write_temp("invalid.json", c.json)});
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, "Error: invalid exchange-schedule snapshot: " + c.message + "\n");
  }
}

// Together with the refusal of 1473 above, this places the upper end of accepted tile counts at
// 1472.
TEST(Run, TheFullZ410TileCountIsAccepted) {
  const auto path =
      write_temp("full.json", R"({"schema_version":3,"tile_count":1472,"phases":[]})");
  const auto result = run_replaykit({path, "--footprint-only"});
  EXPECT_EQ(result.status, 0) << result.err;
}

// A repeated --phase ID is reported before any lookup in the snapshot. When two requested IDs are
// missing, only one is named: for 9 then 2, it is phase 2.
TEST(Run, PhaseSelectionErrors) {
  const std::string snapshot = fixture("two_phases.json");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{snapshot, "--phase", "7", "--phase", "7"},
       "Error: --phase contains a duplicate phase ID\n"},
      {{snapshot, "--phase", "9"}, "Error: snapshot does not contain phase 9\n"},
      {{snapshot, "--phase", "9", "--phase", "2"}, "Error: snapshot does not contain phase 2\n"},
  };
  for (const auto &c : cases) {
    const auto result = run_replaykit(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

TEST(Run, FootprintOnlyPrintsHeaderFirstAndTotalLast) {
  const std::string snapshot = fixture("two_phases.json");
  const auto result = run_replaykit({snapshot, "--footprint-only", "--warmup", "2"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const auto lines = output_lines(result.out);
  ASSERT_GE(lines.size(), 2u);
  // The header echoes the path as given, the snapshot's tile and phase counts, the warmup and
  // iteration settings, and repeatAware, which is true by default.
  EXPECT_EQ(lines.front(),
            "snapshot=" + snapshot + " tiles=4 phases=2 warmup=2 iterations=1 repeatAware=true");
  // The total is printed in milliseconds with exactly three decimals.
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(totalMs=[0-9]+\.[0-9]{3})")))
      << lines.back();
}

TEST(Run, HeaderReflectsSelectionAndRepeatAwareness) {
  const std::string snapshot = fixture("two_phases.json");
  // Selecting phase 3 cuts the reported phase count to 1, and --first-iteration-only turns
  // repeatAware to false.
  const auto selected = run_replaykit({snapshot, "--footprint-only", "--phase", "3",
                                       "--first-iteration-only", "--iterations", "5"});
  ASSERT_EQ(selected.status, 0) << selected.err;
  EXPECT_EQ(output_lines(selected.out).front(),
            "snapshot=" + snapshot + " tiles=4 phases=1 warmup=0 iterations=5 repeatAware=false");

  const std::string empty = fixture("no_phases.json");
  // A snapshot with no phases still runs with status 0. Its header shows phases=0 and the defaults
  // warmup=0 and iterations=1.
  const auto none = run_replaykit({empty, "--footprint-only"});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(output_lines(none.out).front(),
            "snapshot=" + empty + " tiles=16 phases=0 warmup=0 iterations=1 repeatAware=true");
}

} // namespace
} // namespace replaykit_tests
