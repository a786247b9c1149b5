// The footprint report of `--footprint-only` runs: exact figures on small
// hand-made snapshots, and on generated snapshots of every workload family the
// same figures as the estimator computes in process for the selected phases.
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codegen/estimate/exchange_storage.hpp"
#include "codegen/exchange/snapshot/snapshot_json.hpp"
#include "tests/output_lines.hpp"
#include "tests/run_binary.hpp"

namespace replaykit_tests {
namespace {

using vexa_codegen::estimate::ExchangeStorageEstimator;
using vexa_codegen::exchange::ExchangeScheduleSnapshot;

// The report lines between the header and the total line, with the timing of
// every estimate line replaced by "T" once it has been checked for its form.
std::vector<std::string> footprint_lines(const ProcessResult &result) {
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  std::vector<std::string> lines = output_lines(result.out);
  if (lines.size() < 2) {
    ADD_FAILURE() << result.out;
    return {};
  }
  EXPECT_TRUE(lines.front().starts_with("snapshot=")) << lines.front();
  EXPECT_TRUE(lines.back().starts_with("totalMs=")) << lines.back();
  lines.erase(lines.begin());
  lines.pop_back();
  const std::regex estimate(R"((phase=\d+ estimatedMaximumRowBytes=\d+ footprintMs=)\d+\.\d{3})");
  for (std::string &line : lines) {
    std::smatch match;
    if (std::regex_match(line, match, estimate))
      line = match[1].str() + "T";
  }
  return lines;
}

TEST(FootprintReport, HandComputedFigures) {
  // Phase 7: tile 0 sends 8 words with two source addresses (row 16, never
  // shared) and receives from 3 (8 + 12): 32; tiles 1 and 2 receive: 24;
  // tile 3 sends 2 words: 16. Phase 3: tile 1 sends 65 words: 8 + 12 -> 24;
  // tile 3 receives: 24. Tile 1 stores two different rows: 48 in all.
  EXPECT_EQ(footprint_lines(run_replaykit({fixture("two_phases.json"), "--footprint-only"})),
            (std::vector<std::string>{
                "phase=7 estimatedMaximumRowBytes=32 footprintMs=T",
                "phase=3 estimatedMaximumRowBytes=24 footprintMs=T",
                "estimatedMaximumTableBytes=48 unsharedMaximumTableBytes=48",
            }));

  // The same receive in three phases at different addresses: the receiver
  // pays 24, then 16, then 8; unshared it would pay 3 x 24.
  const std::string repeated =
      write_temp("repeated_phase.json",
                 R"({"schema_version":3,"tile_count":3,"phases":[)"
                 R"({"phase":1,"transfers":[{"source":0,"source_addresses":[0],)"
                 R"("destinations":[{"tile":1,"address":64}],"words":4,"width":"Word32"}]},)"
                 R"({"phase":2,"transfers":[{"source":0,"source_addresses":[512],)"
                 R"("destinations":[{"tile":1,"address":1024}],"words":4,"width":"Word32"}]},)"
                 R"({"phase":3,"transfers":[{"source":0,"source_addresses":[4],)"
                 R"("destinations":[{"tile":1,"address":8}],"words":4,"width":"Word32"}]}]})");
  EXPECT_EQ(footprint_lines(run_replaykit({repeated, "--footprint-only"})),
            (std::vector<std::string>{
                "phase=1 estimatedMaximumRowBytes=24 footprintMs=T",
                "phase=2 estimatedMaximumRowBytes=24 footprintMs=T",
                "phase=3 estimatedMaximumRowBytes=24 footprintMs=T",
                "estimatedMaximumTableBytes=48 unsharedMaximumTableBytes=72",
            }));

  // Selection order is snapshot order: the first selected phase pays in full.
  EXPECT_EQ(footprint_lines(
                run_replaykit({repeated, "--footprint-only", "--phase", "3", "--phase", "2"})),
            (std::vector<std::string>{
                "phase=2 estimatedMaximumRowBytes=24 footprintMs=T",
                "phase=3 estimatedMaximumRowBytes=24 footprintMs=T",
                "estimatedMaximumTableBytes=40 unsharedMaximumTableBytes=48",
            }));

  EXPECT_EQ(footprint_lines(run_replaykit({fixture("no_phases.json"), "--footprint-only"})),
            (std::vector<std::string>{
                "estimatedMaximumTableBytes=0 unsharedMaximumTableBytes=0",
            }));
}

#ifdef SNAPSHOT_GEN_BINARY

std::string generate(const std::string &name, const std::vector<std::string> &args) {
  const std::string path = temp_path(name);
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  const auto result = run_process(SNAPSHOT_GEN_BINARY, all);
  EXPECT_EQ(result.status, 0) << result.err;
  return path;
}

// The lines the run must print for `snapshot` when the phases whose IDs are
// in `selected` (all when empty) are estimated in snapshot order.
std::vector<std::string> expected_lines(ExchangeScheduleSnapshot snapshot,
                                        const std::vector<std::uint32_t> &selected,
                                        bool first_iteration_only) {
  ExchangeStorageEstimator estimator(snapshot.tile_count);
  std::vector<std::uint64_t> unshared(snapshot.tile_count, 0);
  std::vector<std::string> lines;
  for (auto &problem : snapshot.phases) {
    if (!selected.empty() &&
        std::find(selected.begin(), selected.end(), problem.phase) == selected.end())
      continue;
    if (first_iteration_only)
      for (auto &transfer : problem.transfers)
        transfer.source_addresses.resize(1);
    const auto rows = estimator.add_phase(problem);
    for (std::size_t tile = 0; tile < rows.size(); ++tile)
      unshared[tile] += rows[tile];
    lines.push_back(fmt::format("phase={} estimatedMaximumRowBytes={} footprintMs=T", problem.phase,
                                *std::max_element(rows.begin(), rows.end())));
  }
  lines.push_back(fmt::format("estimatedMaximumTableBytes={} unsharedMaximumTableBytes={}",
                              estimator.maximum_bytes(),
                              *std::max_element(unshared.begin(), unshared.end())));
  return lines;
}

TEST(FootprintReport, GeneratedSnapshotsOfEveryFamily) {
  for (const std::string family : {"mixed", "all-to-all", "halo", "broadcast", "repeat",
                                   "paired-friendly", "paired64", "chain", "cycle"}) {
    SCOPED_TRACE(family);
    // Five phases of which the last two repeat the first two, relocated, so
    // that rows are stored once and then reused.
    const std::string path =
        generate(family + ".json", {"--family", family, "--tiles", "96", "--transfers", "150",
                                    "--phases", "5", "--distinct-phases", "3", "--seed", "11"});
    const auto snapshot = vexa_codegen::exchange::read_snapshot_file(path);
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().cause;
    const auto lines = footprint_lines(run_replaykit({path, "--footprint-only"}));
    EXPECT_EQ(lines, expected_lines(*snapshot, {}, false));
  }
}

TEST(FootprintReport, SelectionAndFirstIterationOnly) {
  // Phases 2 and 3 repeat phases 0 and 1.
  const std::string path = generate(
      "repeat_selection.json", {"--family", "repeat", "--tiles", "64", "--phases", "4",
                                "--distinct-phases", "2", "--transfers", "150", "--seed", "1"});
  const auto snapshot = vexa_codegen::exchange::read_snapshot_file(path);
  ASSERT_TRUE(snapshot.has_value()) << snapshot.error().cause;
  EXPECT_EQ(
      footprint_lines(run_replaykit({path, "--footprint-only", "--phase", "3", "--phase", "1"})),
      expected_lines(*snapshot, {1, 3}, false));
  // Keeping one source address makes Repeat senders shareable again.
  const auto truncated =
      footprint_lines(run_replaykit({path, "--footprint-only", "--first-iteration-only"}));
  EXPECT_EQ(truncated, expected_lines(*snapshot, {}, true));
  EXPECT_NE(truncated, expected_lines(*snapshot, {}, false));
}

#endif

} // namespace
} // namespace replaykit_tests
