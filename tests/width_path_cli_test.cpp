// The width path (`--select-widths`) through the built binary: the cache
// policy per option set, replay after relocation, and the selected snapshot.
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "codegen/exchange/snapshot/snapshot_json.hpp"
#include "tests/output_lines.hpp"
#include "tests/run_binary.hpp"

namespace replaykit_tests {
namespace {

using vexa_codegen::exchange::ExchangeItemWidth;
using vexa_codegen::exchange::ExchangeScheduleSnapshot;

// The report lines of a successful run, in order.
std::vector<std::string> report_lines(const ProcessResult &result) {
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> reports;
  for (const auto &line : output_lines(result.out))
    if (line.find(" transfers=") != std::string::npos)
      reports.push_back(line);
  return reports;
}

// The value of `key` in a report line.
std::string value_of(const std::string &line, const std::string &key) {
  const std::regex pattern("(^| )" + key + "=([^ ]*)");
  std::smatch match;
  return std::regex_search(line, match, pattern) ? match[2].str() : "(missing)";
}

std::vector<std::string> values_of(const std::vector<std::string> &lines, const std::string &key) {
  std::vector<std::string> values;
  for (const auto &line : lines)
    values.push_back(value_of(line, key));
  return values;
}

ExchangeScheduleSnapshot read_back(const std::string &path) {
  auto read = vexa_codegen::exchange::read_snapshot_file(path);
  EXPECT_TRUE(read) << read.error().cause;
  return read ? std::move(*read) : ExchangeScheduleSnapshot{};
}

TEST(WidthPath, CachePolicyDecidesWhatTheRunsMeasure) {
  const std::string snapshot = fixture("paired_pairs.json");
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> reused;
  } cases[] = {
      // The cache is emptied before every run: each selects from scratch.
      {{"--select-widths", "--warmup", "1", "--iterations", "3"}, {"false", "false"}},
      {{"--select-widths", "--replay-cache", "--iterations", "2"}, {"true", "true"}},
      {{"--select-widths", "--replay-cache", "--relocate-by", "0"}, {"true", "true"}},
      // One memory element up: both phases keep their shape.
      {{"--select-widths", "--replay-cache", "--relocate-by", "16384"}, {"true", "true"}},
      // Four bytes up: phase 5 no longer admits its paired transfers and is
      // optimised in full; phase 2 has none and replays.
      {{"--select-widths", "--replay-cache", "--relocate-by", "4"}, {"false", "true"}},
      // The full optimisation recorded a new recipe, which the next run
      // replays.
      {{"--select-widths", "--replay-cache", "--relocate-by", "4", "--iterations", "2"},
       {"true", "true"}},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {snapshot};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto lines = report_lines(run_replaykit(args));
    std::string shown;
    for (const auto &option : c.options)
      shown += option + " ";
    EXPECT_EQ(values_of(lines, "reused"), c.reused) << shown;
    EXPECT_EQ(values_of(lines, "invariants"), std::vector<std::string>(2, "PASS")) << shown;
    EXPECT_EQ(values_of(lines, "transfers"), (std::vector<std::string>{"3", "2"})) << shown;
  }
}

TEST(WidthPath, RelocationThatChangesTheProgramsIsOptimisedInFull) {
  // Tile 5 reads from the memory element above the one tile 1 writes into
  // it. 4 KiB up, the written span shares the element being read: the
  // element hazard reorders the programs, and the replay is refused. 16 KiB
  // up, every span keeps its element relations and the recipe replays.
  const std::string snapshot = write_temp(
      "element_neighbours.json",
      R"({"schema_version":3,"tile_count":8,"phases":[{"phase":9,"transfers":[)"
      R"({"source":5,"source_addresses":[16384],"destinations":[{"tile":2,"address":1024},)"
      R"({"tile":3,"address":1024},{"tile":1,"address":1024},{"tile":0,"address":1024}],)"
      R"("words":76,"width":"Word32"},)"
      R"({"source":1,"source_addresses":[8192],"destinations":[{"tile":3,"address":8192},)"
      R"({"tile":2,"address":8192},{"tile":5,"address":12288},{"tile":4,"address":8192}],)"
      R"("words":154,"width":"Word32"}]}]})");
  for (const auto &[relocation, reused] :
       std::vector<std::pair<std::string, std::string>>{{"4096", "false"}, {"16384", "true"}}) {
    const auto lines = report_lines(run_replaykit(
        {snapshot, "--select-widths", "--replay-cache", "--relocate-by", relocation}));
    EXPECT_EQ(values_of(lines, "reused"), std::vector<std::string>{reused}) << relocation;
    EXPECT_EQ(values_of(lines, "invariants"), std::vector<std::string>{"PASS"}) << relocation;
  }
}

TEST(WidthPath, WrittenSnapshotHoldsTheProblemsAsScheduled) {
  const std::string out = temp_path("selected_widths.json");
  const auto result = run_replaykit({fixture("paired_pairs.json"), "--select-widths",
                                     "--replay-cache", "--relocate-by", "16384", "--phase", "2",
                                     "--phase", "5", "--write-selected-snapshot", out});
  ASSERT_EQ(report_lines(result).size(), 2u);

  ExchangeScheduleSnapshot expected = read_back(fixture("paired_pairs.json"));
  for (auto &problem : expected.phases)
    for (auto &transfer : problem.transfers) {
      for (auto &address : transfer.source_addresses)
        address += 16384;
      for (auto &destination : transfer.destinations)
        destination.address += 16384;
      // The fixture lists every receiving pair in its paired order.
      if (problem.phase == 5)
        transfer.width = ExchangeItemWidth::Paired64;
    }
  EXPECT_EQ(read_back(out), expected);

  // The plain scheduler runs the selected widths.
  for (const auto &plain : std::vector<std::vector<std::string>>{
           {out}, {out, "--priority", "remaining-directional"}, {out, "--stream-words", "8"}}) {
    const auto lines = report_lines(run_replaykit(plain));
    EXPECT_EQ(values_of(lines, "invariants"), std::vector<std::string>(2, "PASS")) << plain.back();
  }
}

TEST(WidthPath, FootprintOnlyWritesNoPhases) {
  const std::string out = temp_path("selected_footprint.json");
  const auto result = run_replaykit({fixture("paired_pairs.json"), "--footprint-only",
                                     "--select-widths", "--write-selected-snapshot", out});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(file_contents(out), R"({"schema_version":3,"tile_count":8,"phases":[]})");
}

TEST(WidthPath, FailedWriteEndsTheRunAfterTheReportLines) {
  const auto result = run_replaykit({fixture("paired_pairs.json"), "--select-widths",
                                     "--write-selected-snapshot", "/nonexistent/selected.json"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: No such file or directory (os error 2)\n");
  const auto lines = output_lines(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("phase=2 transfers=2 "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("estimatedMaximumTableBytes="), std::string::npos);
}

TEST(WidthPath, RelocationPastThirtyTwoBitsEndsTheRun) {
  // Phase 2's destination is valid where exported but not 8 bytes higher.
  const std::string out = temp_path("selected_overflow.json");
  const std::string snapshot = write_temp(
      "overflowing_relocation.json",
      R"({"schema_version":3,"tile_count":4,"phases":[)"
      R"({"phase":1,"transfers":[{"source":0,"source_addresses":[0],)"
      R"("destinations":[{"tile":1,"address":64}],"words":2,"width":"Word32"}]},)"
      R"({"phase":2,"transfers":[{"source":0,"source_addresses":[0],)"
      R"("destinations":[{"tile":1,"address":4294967288}],"words":1,"width":"Word32"}]}]})");
  const auto result = run_replaykit({snapshot, "--select-widths", "--replay-cache", "--relocate-by",
                                     "8", "--write-selected-snapshot", out});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: relocated address overflow\n");
  EXPECT_NE(result.out.find("phase=1 transfers=1 "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("phase=2 transfers="), std::string::npos) << result.out;
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(WidthPath, OddPhaseLastTileSendsOrdinary) {
  // Tile 2's partner lies outside the 3-tile phase; its 8-byte aligned
  // two-word send still schedules, as an ordinary transfer.
  const std::string snapshot = write_temp(
      "odd_phase.json", R"({"schema_version":3,"tile_count":3,"phases":[)"
                        R"({"phase":4,"transfers":[{"source":2,"source_addresses":[8],)"
                        R"("destinations":[{"tile":0,"address":16},{"tile":1,"address":16}],)"
                        R"("words":2,"width":"Word32"}]}]})");
  const std::string out = temp_path("odd_selected.json");
  const auto lines =
      report_lines(run_replaykit({snapshot, "--select-widths", "--write-selected-snapshot", out}));
  EXPECT_EQ(values_of(lines, "invariants"), std::vector<std::string>{"PASS"});
  EXPECT_EQ(read_back(out).phases.at(0).transfers.at(0).width, ExchangeItemWidth::Word32);
}

TEST(WidthPath, PairedInputIsRefused) {
  const auto result = run_replaykit({fixture("two_phases.json"), "--select-widths"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: invalid exchange-schedule snapshot: width selection requires an "
                        "ordinary-transfer capture\n");
}

} // namespace
} // namespace replaykit_tests
