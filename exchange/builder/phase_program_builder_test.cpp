/*
 * Tests for PhaseProgramBuilder, which keeps one TileProgramSchedule per tile and places routed
 * transfers on them at cycle offsets. The searches, earliest_transfer_offset_deferred and
 * earliest_transfer_offset, return the first offset at or above a requested one where a transfer
 * fits beside the tiles' existing messages and receive controls. append_transfer_at places a
 * transfer at a given offset, and transfer_timing_at and transfer_timing_into compute timings
 * without placing anything. The proven search draws on a validation budget and stages schedules,
 * which an append at the same placement then commits. finish() turns the schedules into per-tile
 * programs and horizons.
 */
#include "exchange/builder/phase_program_builder.hpp"

#include <gtest/gtest.h>

#include "exchange/testing/builder_transfers.hpp"
#include "exchange/testing/topology.hpp"

namespace vexa_exchange {
namespace {

using test::first_tiles;
using test::point_to_point_plan;
using test::send_only_plan;

// An empty receiver list, used by transfers that only send.
constexpr std::span<const std::uint16_t> none;

// Wraps one tile index as a one-element span so a receiver list can be written inline; the span
// points into this object, so it is only valid within the full expression of the call it is passed
// to.
struct Tiles {
  std::uint16_t only;
  std::span<const std::uint16_t> span() const { return {&only, 1}; }
};

// Everything placement reads or the encoder encodes of a tile.
void expect_same_schedule(const TileProgramSchedule &a, const TileProgramSchedule &b) {
  EXPECT_EQ(a.senders(), b.senders());
  EXPECT_EQ(a.receives(), b.receives());
  EXPECT_EQ(a.last_receive(), b.last_receive());
  EXPECT_EQ(a.send_floor(), b.send_floor());
  EXPECT_EQ(a.horizon(), b.horizon());
}

// A sender's messages may not overlap, so a later request is pushed past an earlier message unless
// it fits in the gap before it.
TEST(PhaseProgramBuilder, NewMessageWaitsForTheSendersEarlierMessage) {
  auto builder = PhaseProgramBuilder::create(2);
  const MulticastPlan plan = send_only_plan(10, 64);
  ASSERT_TRUE(
      builder.append_transfer_at({.sender = 0, .receivers = none, .plan = plan, .length = 64}, 90)
          .has_value());
  // Offset 90 plus the plan's payload start of 10 gives a start of 100; a length of 64 gives an
  // end of 164.
  ASSERT_EQ(builder.tiles()[0].senders()[0].start, 100u);
  ASSERT_EQ(builder.tiles()[0].senders()[0].end, 164u);
  // At offset 95 the message would run 105..169 and overlap 100..164, so the first fit is offset
  // 154, where it starts at 164.
  EXPECT_EQ(builder.earliest_transfer_offset_deferred(
                {.sender = 0, .receivers = none, .plan = plan, .length = 64}, 95),
            154u);
  // The proven search reaches the same offset as the deferred one.
  EXPECT_EQ(builder.earliest_transfer_offset(
                {.sender = 0, .receivers = none, .plan = plan, .length = 64}, 95),
            154u);
  // The gap before the earlier message is used when the message fits it;
  // touching the earlier message is allowed.
  EXPECT_EQ(builder.earliest_transfer_offset_deferred(
                {.sender = 0, .receivers = none, .plan = plan, .length = 64}, 26),
            26u);
  // Offset 27 would run 37..101, one cycle into the earlier message, so the gap is too small.
  EXPECT_EQ(builder.earliest_transfer_offset_deferred(
                {.sender = 0, .receivers = none, .plan = plan, .length = 64}, 27),
            154u);
  // Nothing follows the earlier message, so an offset past it is returned unchanged.
  EXPECT_EQ(builder.earliest_transfer_offset_deferred(
                {.sender = 0, .receivers = none, .plan = plan, .length = 64}, 300),
            300u);
}

// A control at the new message's start or the cycle after cannot ride on its
// initial send. One cycle later the control sits at the start and still
// blocks it, so the offset rises by two.
TEST(PhaseProgramBuilder, ControlJustAfterTheSendStartMovesTheSendPastIt) {
  const Topology topology = first_tiles(4);
  auto builder = PhaseProgramBuilder::create(4);
  const std::uint16_t receiver[] = {0};
  ASSERT_TRUE(builder
                  .append_transfer_at({.sender = 1,
                                       .receivers = receiver,
                                       .plan = point_to_point_plan(topology, 1, 0, 10),
                                       .length = 10},
                                      0)
                  .has_value());
  // The earliest receive control on tile 0 left by the first transfer; the new send must not start
  // on it or one cycle before it.
  const std::uint32_t control = builder.tiles()[0].receives()[0].time;
  // This plan's payload start is 0, so the send starts at the offset itself.
  const MulticastPlan send = send_only_plan(0, 8);
  // Offset control - 1 puts the control one cycle after the start, and offset control puts it at
  // the start; both are blocked, so the result is control + 1.
  EXPECT_EQ(builder.earliest_transfer_offset_deferred(
                {.sender = 0, .receivers = none, .plan = send, .length = 8}, control - 1),
            control + 1);
  EXPECT_EQ(builder.earliest_transfer_offset(
                {.sender = 0, .receivers = none, .plan = send, .length = 8}, control - 1),
            control + 1);
  // At control + 1 the control lies before the start and no longer blocks it, so the offset comes
  // back unchanged.
  EXPECT_EQ(builder.earliest_transfer_offset_deferred(
                {.sender = 0, .receivers = none, .plan = send, .length = 8}, control + 1),
            control + 1);
}

// The first receive ends its stream at 377 + 113 + 10 = 500; the next
// receive's source (113 cycles into its row) may not come earlier, and where
// it lands exactly there it takes over the first receive's teardown.
TEST(PhaseProgramBuilder, NextReceiveStartsWhereThePreviousStreamEnded) {
  const Topology topology = first_tiles(4);
  auto builder = PhaseProgramBuilder::create(4);
  const std::uint16_t receiver[] = {0};
  ASSERT_TRUE(builder
                  .append_transfer_at({.sender = 1,
                                       .receivers = receiver,
                                       .plan = point_to_point_plan(topology, 1, 0, 10),
                                       .length = 10},
                                      377)
                  .has_value());
  ASSERT_EQ(builder.tiles()[0].last_receive()->stream_end, 500u);
  const MulticastPlan next = point_to_point_plan(topology, 2, 0, 10);
  // The next plan's source sits 113 cycles into its row, so it reaches the stream end of 500 only
  // from offset 500 - 113 = 387.
  ASSERT_EQ(next.receivers()[0].source, 113u);
  EXPECT_EQ(builder.earliest_transfer_offset_deferred(
                {.sender = 2, .receivers = receiver, .plan = next, .length = 10}, 0),
            387u);
  EXPECT_EQ(builder.earliest_transfer_offset(
                {.sender = 2, .receivers = receiver, .plan = next, .length = 10}, 0),
            387u);
  ASSERT_TRUE(
      builder
          .append_transfer_at({.sender = 2, .receivers = receiver, .plan = next, .length = 10}, 387)
          .has_value());

  // Collects every receive event on tile 0 at the cycle where the two streams meet.
  std::vector<ReceiveEvent> at_500;
  for (const ReceiveEvent &event : builder.tiles()[0].receives())
    if (event.time == 500)
      at_500.push_back(event);
  // Exactly one event is left at 500, a source, so the first receive's teardown was not kept
  // beside it.
  ASSERT_EQ(at_500.size(), 1u);
  EXPECT_EQ(at_500[0].kind, ReceiveEventKind::Source);
  // The merged controls still finish into valid programs.
  EXPECT_TRUE(builder.finish().has_value());
}

// A receive control may not land on the start of one of the receiving
// tile's messages or the cycle after.
TEST(PhaseProgramBuilder, ReceiveControlAvoidsTheReceiversMessageStart) {
  const Topology topology = first_tiles(4);
  auto builder = PhaseProgramBuilder::create(4);
  // Tile 0 sends with payload start 0, so its message starts at 400.
  ASSERT_TRUE(builder.append_transfer_at(
      {.sender = 0, .receivers = none, .plan = send_only_plan(0, 64), .length = 64}, 400));
  const std::uint16_t receiver[] = {0};
  const MulticastPlan plan = point_to_point_plan(topology, 1, 0, 10);
  // At offset 287 the source control would land on the message start (400).
  EXPECT_EQ(builder.earliest_transfer_offset_deferred(
                {.sender = 1, .receivers = receiver, .plan = plan, .length = 10}, 287),
            289u);
  // The source control lies 113 cycles after the offset: 287 puts it at 400 and 288 at 401, the
  // cycle after the start, so the first free offset is 289.
  EXPECT_EQ(builder.earliest_transfer_offset(
                {.sender = 1, .receivers = receiver, .plan = plan, .length = 10}, 287),
            289u);
}

// The worked example of a column-3 receiver: stream 1113..1123, payload
// 1171..1181, row done at 1186.
TEST(PhaseProgramBuilder, TransferTimingAtAnOffset) {
  const Topology topology = first_tiles(8);
  const auto builder = PhaseProgramBuilder::create(8);
  const std::uint16_t receiver[] = {6};
  const MulticastPlan plan = point_to_point_plan(topology, 1, 6, 10);
  // The builder is const here, so the timing is computed without placing the transfer.
  const auto timing = builder.transfer_timing_at(
      {.sender = 1, .receivers = receiver, .plan = plan, .length = 10}, 1000);
  ASSERT_TRUE(timing.has_value());
  EXPECT_EQ(timing->payload_starts, std::vector<std::uint32_t>{1171});
  EXPECT_EQ(timing->payload_ends, std::vector<std::uint32_t>{1181});
  EXPECT_EQ(timing->receive_horizons, std::vector<std::uint32_t>{1186});
  EXPECT_EQ(timing->send_start, 1000 + plan.payload_start());
  EXPECT_EQ(timing->send_end, timing->send_start + 10);
  EXPECT_EQ(timing->send_horizon, 1000 + plan.sender_horizon());
  // The overall horizon is the later of the receiver's horizon and the sender's.
  EXPECT_EQ(timing->horizon, std::max(1186u, timing->send_horizon));
}

// A timing written over an earlier one keeps nothing of it: a send without
// receivers after a point-to-point transfer has empty receiver lists.
TEST(PhaseProgramBuilder, TransferTimingIntoAReusedTimingMatchesAFreshOne) {
  const Topology topology = first_tiles(8);
  const auto builder = PhaseProgramBuilder::create(8);
  const std::uint16_t receiver[] = {6};
  const RoutedTransfer point_to_point{.sender = 1,
                                      .receivers = receiver,
                                      .plan = point_to_point_plan(topology, 1, 6, 10),
                                      .length = 10};
  const MulticastPlan send_only = send_only_plan(0, 64);
  const RoutedTransfer no_receivers{
      .sender = 0, .receivers = none, .plan = send_only, .length = 64};
  // One timing object is written three times in a row, so any field the second call fails to reset
  // would show up in a comparison.
  PhaseTransferTiming reused;
  ASSERT_TRUE(builder.transfer_timing_into(point_to_point, 1000, reused));
  EXPECT_EQ(reused, builder.transfer_timing_at(point_to_point, 1000));
  // A send-only transfer has no receivers, so writing its timing over a point-to-point one must
  // empty the per-receiver lists.
  ASSERT_TRUE(builder.transfer_timing_into(no_receivers, 400, reused));
  EXPECT_EQ(reused, builder.transfer_timing_at(no_receivers, 400));
  EXPECT_TRUE(reused.payload_starts.empty());
  // After being emptied, the per-receiver lists must fill up again for a point-to-point timing.
  ASSERT_TRUE(builder.transfer_timing_into(point_to_point, 2000, reused));
  EXPECT_EQ(reused, builder.transfer_timing_at(point_to_point, 2000));
}

TEST(PhaseProgramBuilder, EntryPointsCheckTheTransferShapeFirst) {
  const Topology topology = first_tiles(8);
  auto builder = PhaseProgramBuilder::create(8);
  const MulticastPlan plan = point_to_point_plan(topology, 1, 6, 10);
  // Two receivers against a plan routed to one receiver is a shape error, and each entry point
  // reports it with the same error.
  const std::uint16_t two[] = {6, 5};
  const std::uint16_t outside[] = {8};
  const auto row_count = ExchangeError::schedule("receiver row count");
  EXPECT_EQ(
      builder.transfer_timing_at({.sender = 1, .receivers = two, .plan = plan, .length = 10}, 0)
          .error(),
      row_count);
  EXPECT_EQ(
      builder
          .earliest_transfer_offset({.sender = 1, .receivers = two, .plan = plan, .length = 10}, 0)
          .error(),
      row_count);
  EXPECT_EQ(builder
                .earliest_transfer_offset_deferred(
                    {.sender = 1, .receivers = two, .plan = plan, .length = 10}, 0)
                .error(),
            row_count);
  EXPECT_EQ(
      builder.append_transfer_at({.sender = 1, .receivers = two, .plan = plan, .length = 10}, 0)
          .error(),
      row_count);
  // Sender 9 is outside the 8 tiles; the single receiver keeps the row count right, so the tile
  // check is the one that fails.
  EXPECT_EQ(builder
                .transfer_timing_at(
                    {.sender = 9, .receivers = Tiles{6}.span(), .plan = plan, .length = 10}, 0)
                .error(),
            ExchangeError::tile(9));
  // Receiver indices are range-checked as well: 8 is one past the last tile.
  EXPECT_EQ(
      builder.transfer_timing_at({.sender = 1, .receivers = outside, .plan = plan, .length = 10}, 0)
          .error(),
      ExchangeError::tile(8));
  // Reserved tiles are range-checked too, even when sender and receiver are valid.
  EXPECT_EQ(builder
                .earliest_transfer_offset({.sender = 1,
                                           .reserved = outside,
                                           .receivers = Tiles{6}.span(),
                                           .plan = plan,
                                           .length = 10},
                                          0)
                .error(),
            ExchangeError::tile(8));
}

TEST(PhaseProgramBuilder, AppendOfTheProvenPlacementCommitsTheStagedSchedules) {
  const Topology topology = first_tiles(4);
  const std::uint16_t receiver[] = {0};
  const MulticastPlan plan = point_to_point_plan(topology, 1, 0, 10);

  // A budget of 1000 units of proof work, drawn on only by the proven search.
  auto builder = PhaseProgramBuilder::create(4).with_validation_budget(1000);
  const auto offset = builder.earliest_transfer_offset(
      {.sender = 1, .receivers = receiver, .plan = plan, .length = 10}, 0);
  ASSERT_TRUE(offset.has_value());
  // A successful proven search leaves its schedules staged for a later append.
  ASSERT_TRUE(builder.staged().has_value());
  // Sender and receiver, each with an empty history: 1 + 1.
  EXPECT_EQ(builder.remaining_validation_budget(), 998u);
  // Asking again for the proven placement charges nothing.
  EXPECT_EQ(builder.earliest_transfer_offset(
                {.sender = 1, .receivers = receiver, .plan = plan, .length = 10}, 0),
            offset);
  EXPECT_EQ(builder.remaining_validation_budget(), 998u);

  ASSERT_TRUE(builder
                  .append_transfer_at(
                      {.sender = 1, .receivers = receiver, .plan = plan, .length = 10}, *offset)
                  .has_value());
  // Appending at the staged placement uses up the staging.
  EXPECT_FALSE(builder.staged().has_value());
  // The committed schedules are the proof's, encodings included.
  EXPECT_NE(builder.tiles()[1].cached_encoding(), nullptr);
  EXPECT_NE(builder.tiles()[0].cached_encoding(), nullptr);

  // Another length is another placement: prepared again, without encoding.
  auto other = PhaseProgramBuilder::create(4);
  ASSERT_TRUE(other
                  .earliest_transfer_offset(
                      {.sender = 1, .receivers = receiver, .plan = plan, .length = 10}, 0)
                  .has_value());
  // Length 11 differs from the proven length of 10, so the staged schedules do not apply and the
  // transfer is prepared afresh.
  ASSERT_TRUE(other
                  .append_transfer_at(
                      {.sender = 1, .receivers = receiver, .plan = plan, .length = 11}, *offset)
                  .has_value());
  EXPECT_FALSE(other.staged().has_value());
  EXPECT_EQ(other.tiles()[1].cached_encoding(), nullptr);
  // The stream end follows the appended length: offset + 113 + 11.
  EXPECT_EQ(other.tiles()[0].last_receive()->stream_end, *offset + 113 + 11);
}

TEST(PhaseProgramBuilder, ProofChargesSenderAndEveryReceiverByHistory) {
  const Topology topology = first_tiles(4);
  auto builder = PhaseProgramBuilder::create(4).with_validation_budget(100);
  const std::uint16_t to_one[] = {1};
  ASSERT_TRUE(builder.append_transfer_at({.sender = 2,
                                          .receivers = to_one,
                                          .plan = point_to_point_plan(topology, 2, 1, 10),
                                          .length = 10},
                                         0));
  // Receive events the first transfer left on tile 1; its charge as a receiver grows with this
  // history.
  const std::size_t tile1_events = builder.tiles()[1].receives().len();
  ASSERT_GT(tile1_events, 0u);

  // Tile 0 sends and receives: it is charged once per role.
  const std::uint16_t receivers[] = {0, 1};
  const std::uint32_t addresses[] = {0x100, 0x200};
  const MulticastPlan plan =
      test::multicast_plan(topology, 0, receivers, 8, addresses, /*paired=*/false);
  ASSERT_TRUE(builder
                  .earliest_transfer_offset(
                      {.sender = 0, .receivers = receivers, .plan = plan, .length = 8}, 0)
                  .has_value());
  // Tile 0 costs 1 as sender and 1 as receiver, both histories empty, and tile 1 costs its events
  // plus 1; with 3 events on tile 1 that would be 1 + 1 + 4 = 6, leaving 94.
  EXPECT_EQ(builder.remaining_validation_budget(), 100u - (1 + 1 + (tile1_events + 1)));
}

TEST(PhaseProgramBuilder, EmptyBudgetStopsTheProofButNotTheDeferredSearch) {
  const Topology topology = first_tiles(4);
  auto builder = PhaseProgramBuilder::create(4).with_validation_budget(0);
  const std::uint16_t receiver[] = {0};
  const MulticastPlan plan = point_to_point_plan(topology, 1, 0, 10);
  // A budget of 0 cannot pay for even one tile, so the proven search fails.
  const auto proven = builder.earliest_transfer_offset(
      {.sender = 1, .receivers = receiver, .plan = plan, .length = 10}, 0);
  ASSERT_FALSE(proven.has_value());
  EXPECT_EQ(proven.error().to_string(), "exchange incremental-encoding work budget exhausted");
  // A failed proof stages nothing.
  EXPECT_FALSE(builder.staged().has_value());
  // The deferred search does not draw on the budget, so it still succeeds.
  EXPECT_TRUE(builder.earliest_transfer_offset_deferred(
      {.sender = 1, .receivers = receiver, .plan = plan, .length = 10}, 0));
  // A fresh budget replaces the spent one.
  builder.with_validation_budget(2);
  EXPECT_TRUE(builder
                  .earliest_transfer_offset(
                      {.sender = 1, .receivers = receiver, .plan = plan, .length = 10}, 0)
                  .has_value());
  // A budget of 2 pays exactly for a sender and a receiver with empty histories, leaving nothing.
  EXPECT_EQ(builder.remaining_validation_budget(), 0u);
}

TEST(PhaseProgramBuilder, FailedAppendLeavesTheTilesUnchanged) {
  const Topology topology = first_tiles(4);
  auto builder = PhaseProgramBuilder::create(4);
  const std::uint16_t receiver[] = {0};
  const MulticastPlan plan = point_to_point_plan(topology, 1, 0, 10);
  ASSERT_TRUE(
      builder
          .append_transfer_at({.sender = 1, .receivers = receiver, .plan = plan, .length = 10}, 0)
          .has_value());
  // A copy of every schedule, compared against each tile after every failed append below.
  const std::vector<TileProgramSchedule> before(builder.tiles().begin(), builder.tiles().end());

  const std::uint16_t sender_reserved[] = {1};
  const std::uint16_t repeated[] = {2, 2};
  const std::uint16_t outside[] = {4};
  const std::uint16_t partner[] = {2};
  const std::uint16_t to_three[] = {3};
  struct Case {
    std::uint32_t offset;
    std::span<const std::uint16_t> reserved;
    ExchangeError error;
  };
  // Offset 0 overlaps tile 1's own message from the first transfer; reserving the sender itself or
  // one tile twice is a duplicate; tile 4 is out of range for 4 tiles.
  const Case cases[] = {
      {0, partner, ExchangeError::schedule("overlapping outgoing messages")},
      {500, sender_reserved, ExchangeError::duplicate_tile()},
      {500, repeated, ExchangeError::duplicate_tile()},
      {500, outside, ExchangeError::tile(4)},
  };
  const MulticastPlan again = point_to_point_plan(topology, 1, 3, 10);
  for (const Case &c : cases) {
    const auto appended = builder.append_transfer_at(
        {.sender = 1, .reserved = c.reserved, .receivers = to_three, .plan = again, .length = 10},
        c.offset);
    ASSERT_FALSE(appended.has_value());
    EXPECT_EQ(appended.error(), c.error) << appended.error().debug();
    // Each failure must leave every tile as it was, not only the tiles the transfer names.
    for (std::size_t tile = 0; tile < before.size(); ++tile)
      expect_same_schedule(builder.tiles()[tile], before[tile]);
  }
}

TEST(PhaseProgramBuilder, ReservedTileIsBusyUntilTheTransferIsDone) {
  const Topology topology = first_tiles(4);
  auto builder = PhaseProgramBuilder::create(4);
  const std::uint16_t receiver[] = {0};
  const std::uint16_t partner[] = {3};
  // Tile 3 is reserved for this transfer though it neither sends nor receives in it.
  const auto timing = builder.append_transfer_at({.sender = 1,
                                                  .reserved = partner,
                                                  .receivers = receiver,
                                                  .plan = point_to_point_plan(topology, 1, 0, 10),
                                                  .length = 10},
                                                 0);
  ASSERT_TRUE(timing.has_value());
  // The reserved tile may not send before the transfer's horizon, and its own horizon is raised to
  // match.
  EXPECT_EQ(builder.tiles()[3].send_floor(), timing->horizon);
  EXPECT_EQ(builder.tiles()[3].horizon(), timing->horizon);
  // The phase's event cycles reach this transfer's horizon.
  EXPECT_EQ(builder.event_cycles(), timing->horizon);

  // Neither may the reserved tile send, nor may another transfer reserve the
  // sender while it sends.
  const MulticastPlan send = send_only_plan(0, 4);
  // A send from the reserved tile is pushed to the horizon.
  EXPECT_EQ(builder.earliest_transfer_offset_deferred(
                {.sender = 3, .receivers = none, .plan = send, .length = 4}, 0),
            timing->horizon);
  const std::uint16_t reserve_sender[] = {1};
  // Reserving tile 1 waits until tile 1's last message has ended, the later of its send floor and
  // that end.
  EXPECT_EQ(
      builder.earliest_transfer_offset_deferred(
          {.sender = 2, .reserved = reserve_sender, .receivers = none, .plan = send, .length = 4},
          0),
      builder.tiles()[1].senders()[0].end);

  const auto finished = builder.finish();
  ASSERT_TRUE(finished.has_value());
  EXPECT_EQ(finished->horizon, timing->horizon);
  // The reserved tile gets a program; tile 2, never named in a transfer, gets none and a horizon
  // of 0.
  EXPECT_TRUE(finished->programs[3].has_value());
  EXPECT_FALSE(finished->programs[2].has_value());
  EXPECT_EQ(finished->tile_horizons[2], 0u);
}

TEST(PhaseProgramBuilder, FinishWithoutTransfers) {
  const auto finished = PhaseProgramBuilder::create(3).finish();
  ASSERT_TRUE(finished.has_value());
  // With no transfers, no tile gets a program and every horizon is 0.
  EXPECT_EQ(finished->programs, (std::vector<std::optional<std::vector<std::uint32_t>>>(3)));
  EXPECT_EQ(finished->tile_horizons, (std::vector<std::uint32_t>{0, 0, 0}));
  EXPECT_EQ(finished->horizon, 0u);
  // A builder with no tiles reports 0 event cycles.
  EXPECT_EQ(PhaseProgramBuilder::create(0).event_cycles(), 0u);
}

} // namespace
} // namespace vexa_exchange
