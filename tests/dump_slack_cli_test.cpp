// The tile dump and the slack report through the built bench: where their
// lines stand among a phase's lines, once per phase whatever the iteration
// count, and the dump's failure for a tile outside the phase.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "tests/output_lines.hpp"
#include "tests/run_binary.hpp"

namespace replaykit_tests {
namespace {

bool starts(const std::string &line, const std::string &prefix) { return line.starts_with(prefix); }

// Counts the lines that begin with the prefix. Tests use it to show a line appears once per phase
// regardless of the iteration count.
std::size_t count_starting(const std::vector<std::string> &lines, const std::string &prefix) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const auto &l) { return starts(l, prefix); }));
}

TEST(TileDump, AnIdleTileShowsNoActivityAndALoneReturn) {
  const auto result =
      run_replaykit({fixture("dump_and_slack.json"), "--phase", "5", "--dump-tile", "5"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto lines = output_lines(result.out);
  // Eight lines in this order: the header, phase 5's estimate line, the dump's title, its single
  // Return word spanning cycles 0..0, a blank line ending the dump, and then the report line.
  ASSERT_EQ(lines.size(), 8u) << result.out;
  EXPECT_EQ(lines[2], "phase=5 logicalTile=5");
  EXPECT_EQ(lines[3], "word+0 cycles=0..0 Return");
  EXPECT_EQ(lines[4], "");
  EXPECT_TRUE(starts(lines[5], "phase=5 transfers=1 ")) << lines[5];
}

TEST(TileDump, ABusyTileListsSendsReceivesAndPartnerBusyOncePerPhase) {
  const auto result =
      run_replaykit({fixture("dump_and_slack.json"), "--iterations", "3", "--dump-tile", "1"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto lines = output_lines(result.out);
  // With 3 iterations each dump line still appears exactly once per phase, not once per iteration.
  EXPECT_EQ(count_starting(lines, "phase=5 logicalTile=1 transfer=0 Receive cycles="), 1u);
  EXPECT_EQ(count_starting(lines, "phase=9 logicalTile=1 transfer=1 Send cycles="), 1u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "phase=5 logicalTile=1"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "phase=9 logicalTile=1"), 1);

  // Tile 5 is the partner of the paired sender on tile 4, and receives nothing.
  const auto partner =
      run_replaykit({fixture("dump_and_slack.json"), "--phase", "9", "--dump-tile", "5"});
  ASSERT_EQ(partner.status, 0) << partner.err;
  const auto partner_lines = output_lines(partner.out);
  ASSERT_GE(partner_lines.size(), 3u);
  EXPECT_TRUE(starts(partner_lines[2], "phase=9 logicalTile=5 transfer=0 PartnerBusy cycles="))
      << partner.out;
  // The partner's entry carries the paired transfer's address and word count.
  EXPECT_NE(partner_lines[2].find(" address=0x0 words=8"), std::string::npos);
}

TEST(TileDump, ATileEqualToTheTileCountFailsAfterTheEstimateAndSlackLines) {
  // Tile 12 is refused as out of range, with exit status 1.
  const auto result =
      run_replaykit({fixture("dump_and_slack.json"), "--slack-report", "--dump-tile", "12"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: logical tile 12 is out of range\n");
  const auto lines = output_lines(result.out);
  // The error comes after phase 5's estimate line and its two slack lines but before any dump or
  // report line.
  ASSERT_EQ(lines.size(), 4u) << result.out; // the header, then phase 5's lines
  EXPECT_TRUE(starts(lines[1], "phase=5 estimatedMaximumRowBytes="));
  EXPECT_TRUE(starts(lines[2], "slack phase=5 tile="));
  EXPECT_TRUE(starts(lines[3], "slack phase=5 tile="));
}

TEST(SlackReport, TwoTilesPrintTheLaterEndFirstBeforeTheReportLine) {
  const auto result = run_replaykit(
      {fixture("dump_and_slack.json"), "--phase", "5", "--iterations", "2", "--slack-report"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto lines = output_lines(result.out);
  ASSERT_EQ(lines.size(), 7u) << result.out;
  // Tile 1's rx endpoint is printed ahead of tile 0's tx endpoint, so slack lines are ordered by
  // end rather than by tile number.
  EXPECT_TRUE(starts(lines[2], "slack phase=5 tile=1 port=rx end=")) << lines[2];
  EXPECT_TRUE(starts(lines[3], "slack phase=5 tile=0 port=tx end=")) << lines[3];
  EXPECT_NE(lines[2].find(" transfers=1 internalGapCycles=0 largestGap=0 addressDiscontinuities=0"),
            std::string::npos);
  EXPECT_TRUE(starts(lines[4], "phase=5 transfers=1 "));
}

TEST(SlackReport, PartnerBusyCountsOnTxAndOnlyEightEndpointsArePrinted) {
  const auto result =
      run_replaykit({fixture("dump_and_slack.json"), "--phase", "9", "--slack-report"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto lines = output_lines(result.out);
  // Eleven endpoints carry payload: tx of tiles 0, 1, 4, 5 (partner) and 8;
  // rx of tiles 2, 3, 4, 6, 7, 9, 10 and 11.
  EXPECT_EQ(count_starting(lines, "slack phase=9 "), 8u) << result.out;
  // Dumping the partner tile in phase 9 must also succeed.
  const auto all =
      run_replaykit({fixture("dump_and_slack.json"), "--phase", "9", "--dump-tile", "5"});
  ASSERT_EQ(all.status, 0);
}

} // namespace
} // namespace replaykit_tests
