/*
 * Tests slack_records and slack_lines on hand-built phases. It checks the printed line per
 * endpoint, gaps and address jumps counted in start order, PartnerBusy payloads counted on the
 * sender's tx record, and the cap of eight printed lines with equal ends kept in tile order.
 */
#include "bench/slack_report.hpp"

#include <gtest/gtest.h>

namespace replaykit {
namespace {

using vexa_codegen::exchange::ExchangeActivity;
using vexa_codegen::exchange::ExchangeActivityKind;
using vexa_codegen::exchange::PhysicalExchangePhase;

// Transfer 0, one receiver and memory_end equal to end; in the cases below, four words span 0x10
// addresses.
ExchangeActivity activity(ExchangeActivityKind kind, std::uint32_t start, std::uint32_t end,
                          std::uint32_t address, std::uint32_t words) {
  return {.transfer = 0,
          .start = start,
          .end = end,
          .memory_end = end,
          .address = address,
          .words = words,
          .receivers = 1,
          .kind = kind};
}

PhysicalExchangePhase phase_with(std::vector<std::vector<ExchangeActivity>> activities) {
  PhysicalExchangePhase phase;
  phase.phase = 7;
  phase.activities = std::move(activities);
  return phase;
}

constexpr auto Send = ExchangeActivityKind::Send;
constexpr auto Receive = ExchangeActivityKind::Receive;
constexpr auto PartnerBusy = ExchangeActivityKind::PartnerBusy;

// The receive ends at 22 and the send at 18, so tile 1's rx line comes before tile 0's tx line.
TEST(SlackReport, OneSenderAndOneReceiverPrintTheLaterEndFirst) {
  const auto phase =
      phase_with({{activity(Send, 10, 18, 0x100, 8)}, {activity(Receive, 14, 22, 0x200, 8)}});
  EXPECT_EQ(slack_lines(phase),
            "slack phase=7 tile=1 port=rx end=22 payloadCycles=8 transfers=1 internalGapCycles=0 "
            "largestGap=0 addressDiscontinuities=0\n"
            "slack phase=7 tile=0 port=tx end=18 payloadCycles=8 transfers=1 internalGapCycles=0 "
            "largestGap=0 addressDiscontinuities=0\n");
}

TEST(SlackReport, GapsAndAddressJumpsBetweenPayloadsInStartOrder) {
  struct Case {
    const char *name;
    std::vector<ExchangeActivity> receives;
    std::uint64_t gaps;
    std::uint32_t largest;
    std::size_t discontinuities;
  };
  // Sorted by start, the out-of-order case runs 0x100, 0x120, 0x110 with gaps of 6 and 6, so the
  // total is 12 and the largest is 6. Neither later payload starts where its predecessor ended
  // (0x110, then 0x130), so there are two jumps.
  const std::vector<Case> cases = {
      {"back to back at consecutive addresses",
       {activity(Receive, 0, 4, 0x100, 4), activity(Receive, 4, 8, 0x110, 4),
        activity(Receive, 8, 12, 0x120, 4)},
       0,
       0,
       0},
      {"a pause and a jump",
       {activity(Receive, 0, 4, 0x100, 4), activity(Receive, 9, 13, 0x400, 4)},
       5,
       5,
       1},
      {"overlapping neighbours add no gap",
       {activity(Receive, 0, 10, 0x100, 4), activity(Receive, 5, 9, 0x110, 4)},
       0,
       0,
       0},
      {"listed out of start order",
       {activity(Receive, 20, 24, 0x110, 4), activity(Receive, 0, 4, 0x100, 4),
        activity(Receive, 10, 14, 0x120, 4)},
       12,
       6,
       2},
      {"an end past 32 bits never continues",
       {activity(Receive, 0, 4, 0xFFFFFFF0, 4), activity(Receive, 4, 8, 0, 4)},
       0,
       0,
       1},
  };
  // In the last case 0xFFFFFFF0 plus 0x10 reaches 2^32, which a 32-bit sum would wrap to 0; the
  // expected jump shows the payload at 0 is not taken as a continuation.
  for (const auto &c : cases) {
    const auto records = slack_records(phase_with({c.receives}));
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_EQ(records[0].port, SlackPort::Rx) << c.name;
    EXPECT_EQ(records[0].internal_gap_cycles, c.gaps) << c.name;
    EXPECT_EQ(records[0].largest_gap, c.largest) << c.name;
    EXPECT_EQ(records[0].address_discontinuities, c.discontinuities) << c.name;
    EXPECT_EQ(records[0].transfers, c.receives.size()) << c.name;
  }
}

// PartnerBusy is not a Receive, so it shares the single tx record: 2 transfers, 4 + 10 = 14
// payload cycles, end 20 from the later payload.
TEST(SlackReport, PartnerBusyCountsOnTheTransmitPortWithOwnSends) {
  const auto records = slack_records(
      phase_with({{activity(Send, 0, 4, 0x100, 4), activity(PartnerBusy, 10, 20, 0x800, 8)}}));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].port, SlackPort::Tx);
  EXPECT_EQ(records[0].transfers, 2u);
  EXPECT_EQ(records[0].payload_cycles, 14u);
  EXPECT_EQ(records[0].end, 20u);
}

// Tiles 0 to 4 end at 50 and tiles 5 to 9 at 15 to 19. The order is therefore 0 to 4, then 9 down
// to 5, and printing stops after tile 7.
TEST(SlackReport, OnlyTheEightLatestEndpointsArePrintedAndEqualEndsKeepTileOrder) {
  std::vector<std::vector<ExchangeActivity>> activities;
  for (std::uint32_t tile = 0; tile < 10; ++tile)
    activities.push_back({activity(Send, 0, tile < 5 ? 50 : 10 + tile, 0x100, 4)});
  const auto phase = phase_with(activities);
  const auto records = slack_records(phase);
  ASSERT_EQ(records.size(), 10u);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(records[i].tile, i);
  EXPECT_EQ(records[5].tile, 9u);
  const std::string lines = slack_lines(phase);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 8);
  EXPECT_EQ(lines.find("tile=6 "), std::string::npos);
}

} // namespace
} // namespace replaykit
