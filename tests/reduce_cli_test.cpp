// replaykit-reduce through the built binary, on small hand-made snapshots
// whose failing core is known: the reductions a user asks for (the input's
// failure, --match, --test), that the result is what the bench fails on and
// that no single removal keeps it failing, and that the job count changes
// nothing.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/snapshot/snapshot_json.hpp"
#include "tests/output_lines.hpp"
#include "tests/run_binary.hpp"

namespace replaykit_tests {
namespace {

using vexa_codegen::exchange::ExchangeScheduleSnapshot;

// Holds when the bench's standard error names the loopback failure.
std::string grep_script(const std::string &name) {
  return write_script(name, std::string("#!/bin/sh\n\"") + REPLAYKIT_BINARY +
                                "\" \"$1\" 2>&1 | grep -q 'unencodable initial send control'\n");
}

// The standard output with the closing line's time taken out.
std::string without_time(const std::string &out) {
  return std::regex_replace(out, std::regex("totalMs=[0-9]+\\.[0-9]{3}"), "totalMs=X");
}

const std::string unencodable =
    "Error: exchange schedule is not encodable: unencodable initial send control\n";

// The loopback fixture's core: in phase 57, tile 0 multicasts 29 words to
// tile 1 and back into one of its own memory elements, and the builder
// cannot encode tile 0's initial send control. Every other transfer (and
// phase 3) schedules, the transfer's second Repeat address and its length
// beyond 29 words play no part, and the two tiles need no others.
const std::string loopback_core =
    R"({"schema_version":3,"tile_count":2,"phases":[{"phase":57,"transfers":[)"
    R"({"source":0,"source_addresses":[0],"destinations":[{"tile":1,"address":0},)"
    R"({"tile":0,"address":262144}],"words":29,"width":"Word32"}]}]})";

TEST(Reduce, AFailingPhaseReducesExactlyToItsCore) {
  const std::string out = temp_path("loopback_core.json");
  const auto result = run_reduce({fixture("reduce_loopback.json"), "-o", out});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(file_contents(out), loopback_core);

  const auto lines = output_lines(result.out);
  ASSERT_EQ(lines.size(), 3u) << result.out;
  EXPECT_EQ(lines[0], "interesting: the bench fails with \"exchange schedule is not encodable: "
                      "unencodable initial send control\"");
  EXPECT_EQ(lines[1], "verified 1-minimal: removing any one of its 1 phase, 1 transfer, 2 "
                      "destinations and 0 later source addresses makes it uninteresting");
  EXPECT_TRUE(std::regex_match(lines[2],
                               std::regex("reduced phases=2->1 transfers=7->1 destinations=12->2 "
                                          "words=161->29 tests=[0-9]+ totalMs=[0-9]+\\.[0-9]{3}")))
      << lines[2];

  const auto bench = run_replaykit({out});
  EXPECT_EQ(bench.status, 1);
  EXPECT_EQ(bench.err, unencodable);
}

// Every snapshot that takes one phase, transfer, destination or later source
// address away from `snapshot`.
std::vector<ExchangeScheduleSnapshot> single_removals(const ExchangeScheduleSnapshot &snapshot) {
  std::vector<ExchangeScheduleSnapshot> removals;
  for (std::size_t p = 0; p < snapshot.phases.size(); ++p) {
    removals.push_back(snapshot);
    removals.back().phases.erase(removals.back().phases.begin() + static_cast<long>(p));
    const auto &transfers = snapshot.phases[p].transfers;
    for (std::size_t t = 0; t < transfers.size(); ++t) {
      removals.push_back(snapshot);
      auto &phase = removals.back().phases[p].transfers;
      phase.erase(phase.begin() + static_cast<long>(t));
      for (std::size_t d = 0; d < transfers[t].destinations.size(); ++d) {
        removals.push_back(snapshot);
        auto &destinations = removals.back().phases[p].transfers[t].destinations;
        destinations.erase(destinations.begin() + static_cast<long>(d));
      }
      for (std::size_t a = 1; a < transfers[t].source_addresses.size(); ++a) {
        removals.push_back(snapshot);
        auto &addresses = removals.back().phases[p].transfers[t].source_addresses;
        addresses.erase(addresses.begin() + static_cast<long>(a));
      }
    }
  }
  return removals;
}

TEST(Reduce, NoSingleRemovalFromTheResultFailsTheSameWay) {
  // Checked with the bench binary, independently of the reducer's own check.
  for (const std::string name : {"reduce_loopback.json", "reduce_invalid.json"}) {
    const std::string out = temp_path("minimal_" + name);
    const auto reduced = run_reduce({fixture(name), "-o", out});
    ASSERT_EQ(reduced.status, 0) << reduced.err;
    const std::string failure = run_replaykit({out}).err;
    ASSERT_NE(failure, "");
    const auto snapshot = vexa_codegen::exchange::parse_snapshot(file_contents(out));
    ASSERT_TRUE(snapshot.has_value());
    const auto removals = single_removals(*snapshot);
    EXPECT_GE(removals.size(), 3u);
    for (std::size_t i = 0; i < removals.size(); ++i) {
      const std::string path = temp_path("removal_" + std::to_string(i) + "_" + name);
      ASSERT_TRUE(vexa_codegen::exchange::write_snapshot_file(path, removals[i]).has_value());
      EXPECT_NE(run_replaykit({path}).err, failure) << name << " removal " << i;
    }
  }
}

TEST(Reduce, AnInputTheSnapshotChecksRefuseReducesToTheRefusedTransfer) {
  // The input's failure is the check's, so candidates the checks refuse are
  // judged like any other: the refused transfer must stay first in its phase
  // to keep the message, its other destination and Repeat address go, and
  // the tile count stays, since the transfer names tile 9.
  const std::string out = temp_path("invalid_core.json");
  const auto result = run_reduce({fixture("reduce_invalid.json"), "-o", out});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(output_lines(result.out).at(0),
            "interesting: the bench fails with \"invalid exchange-schedule snapshot: phase 5 "
            "transfer 0 has invalid destination tile 9\"");
  EXPECT_EQ(file_contents(out),
            R"({"schema_version":3,"tile_count":8,"phases":[{"phase":5,"transfers":[)"
            R"({"source":0,"source_addresses":[0],"destinations":[{"tile":9,"address":0}],)"
            R"("words":1,"width":"Word32"}]}]})");
}

TEST(Reduce, MatchKeepsErrorsContainingTheText) {
  const std::string out = temp_path("match_core.json");
  const auto result =
      run_reduce({fixture("reduce_loopback.json"), "-o", out, "--match", "initial send control"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(output_lines(result.out).at(0),
            "interesting: the bench fails with an error containing \"initial send control\"");
  EXPECT_EQ(file_contents(out), loopback_core);

  // "exchange" is also in every snapshot-check message ("invalid
  // exchange-schedule snapshot: ..."), but the input passed the checks, so
  // candidates they refuse (a transfer without destinations, a lone
  // loopback) are not kept: the result is still the scheduler's failure.
  const std::string broad = temp_path("match_broad.json");
  const auto broad_result =
      run_reduce({fixture("reduce_loopback.json"), "-o", broad, "--match", "exchange"});
  EXPECT_EQ(broad_result.status, 0) << broad_result.err;
  EXPECT_EQ(file_contents(broad), loopback_core);
}

TEST(Reduce, TestScriptThatGrepsTheBenchsOutput) {
  const std::string out = temp_path("script_core.json");
  const std::string script = grep_script("grep_unencodable.sh");
  const auto result = run_reduce({fixture("reduce_loopback.json"), "-o", out, "--test", script});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(output_lines(result.out).at(0), "interesting: " + script + " exits with status 0");
  EXPECT_EQ(file_contents(out), loopback_core);
}

TEST(Reduce, TestScriptReducesAPassingInputToAProperty) {
  // The fixture without its failing transfer schedules; the property is that
  // phase 57's report line counts at least three destinations.
  auto snapshot =
      vexa_codegen::exchange::parse_snapshot(file_contents(fixture("reduce_loopback.json")));
  ASSERT_TRUE(snapshot.has_value());
  auto &transfers = snapshot->phases[1].transfers;
  transfers.erase(transfers.begin() + 2);
  const std::string input = temp_path("passing.json");
  ASSERT_TRUE(vexa_codegen::exchange::write_snapshot_file(input, *snapshot).has_value());
  ASSERT_EQ(run_replaykit({input}).status, 0);
  const std::string script =
      write_script("three_destinations.sh",
                   std::string("#!/bin/sh\n\"") + REPLAYKIT_BINARY +
                       "\" \"$1\" | grep -q '^phase=57 transfers=[0-9]* destinations=[3-9]'\n");

  const std::string out = temp_path("three_destinations.json");
  const auto result = run_reduce({input, "-o", out, "--test", script});
  EXPECT_EQ(result.status, 0) << result.err;
  // The one transfer with three destinations, each payload one word, on the
  // eight tiles it names.
  EXPECT_EQ(file_contents(out),
            R"({"schema_version":3,"tile_count":8,"phases":[{"phase":57,"transfers":[)"
            R"({"source":6,"source_addresses":[128],"destinations":[{"tile":7,"address":64},)"
            R"({"tile":2,"address":4096},{"tile":5,"address":0}],"words":1,"width":"Word32"}]}]})");
  EXPECT_NE(result.out.find("verified 1-minimal: removing any one of its 1 phase, 1 transfer, 3 "
                            "destinations and 0 later source addresses"),
            std::string::npos)
      << result.out;
}

TEST(Reduce, TheJobCountChangesNothing) {
  const std::string script = grep_script("grep_jobs.sh");
  const std::vector<std::vector<std::string>> modes = {{}, {"--test", script}};
  for (const auto &mode : modes) {
    std::vector<std::string> outputs;
    std::vector<std::string> lines;
    for (const char *jobs : {"1", "4"}) {
      const std::string out = temp_path(std::string("jobs_") + jobs + ".json");
      std::vector<std::string> args = {fixture("reduce_loopback.json"), "-o", out, "--jobs", jobs};
      args.insert(args.end(), mode.begin(), mode.end());
      const auto result = run_reduce(args);
      ASSERT_EQ(result.status, 0) << result.err;
      outputs.push_back(file_contents(out));
      lines.push_back(without_time(result.out));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(lines[0], lines[1]);
  }
}

} // namespace
} // namespace replaykit_tests
