/*
 * Tests MaterializedSchedule one placement at a time through PhaseBeingPlaced, which keeps one
 * schedule and one AppendState across calls so later placements see the frontiers and histories of
 * earlier ones. The cases cover the receive configuration's point receivers, the validation
 * budget's formula and floor, address patching and encodability, payload and loopback rejection,
 * the bookkeeping of a paired transfer, the choice of binding endpoint, and sends delayed by
 * receives into the elements they read.
 */
#include "codegen/exchange/schedule/materialized_schedule.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/problem/receive_configuration.hpp"
#include "codegen/exchange/schedule/transfer_route.hpp"
#include "codegen/exchange/testing/phase.hpp"
#include "codegen/exchange/testing/transfers.hpp"
#include "exchange/fabric/point_receiver.hpp"

namespace vexa_codegen::exchange {
namespace {

using test::pending_transfer;

constexpr std::uint16_t tiles = 16;

// A phase being placed by hand, in the order a test chooses.
struct PhaseBeingPlaced : test::Phase {
  // Builds the test phase for 16 tiles and an empty schedule from its transfers, so the validation
  // budget sees the whole list.
  explicit PhaseBeingPlaced(std::vector<PendingTransfer> list)
      : Phase(std::move(list), tiles), schedule(MaterializedSchedule::create(tiles, transfers)),
        state(tiles) {}

  // Validation stays Off, the AppendRequest default, and ready defaults to 0, so only frontiers
  // and memory hazards hold a start back.
  LoweringResult<std::uint32_t> place(std::uint32_t transfer, std::uint32_t ready = 0) {
    return schedule.append({topology, problem, receive}, {.transfer = transfer, .ready = ready},
                           state);
  }
  // A success also commits the transfer, so the order of calls within a test shapes every later
  // placement.
  std::string error_of(std::uint32_t transfer) {
    const auto placed = place(transfer);
    return placed ? "placed" : placed.error().to_string();
  }
  // at() throws when the tile has fewer than i + 1 activities, failing the test instead of reading
  // past the end.
  const ExchangeActivity &activity(std::uint16_t tile, std::size_t i) const {
    return schedule.activities[tile].at(i);
  }

  MaterializedSchedule schedule;
  AppendState state;
};

// Tile 1 receives one single-destination transfer, so it alone gets its address as receive base;
// tile 2 receives twice and tiles 4 and 5 only in a multicast, so their bases stay 0 though 4 and
// 5 each count one receive.
TEST(ReceiveConfiguration, OnlyALoneSingleDestinationReceiverIsAPointReceiver) {
  const std::vector<PendingTransfer> transfers = {
      pending_transfer({.index = 0,
                        .source = 0,
                        .source_addresses = {0x0},
                        .destinations = {{1, 0x40}},
                        .words = 4}), // tile 1: point receiver
      pending_transfer({.index = 1,
                        .source = 0,
                        .source_addresses = {0x0},
                        .destinations = {{2, 0x40}},
                        .words = 4}), // tile 2 receives twice
      pending_transfer({.index = 2,
                        .source = 3,
                        .source_addresses = {0x0},
                        .destinations = {{2, 0x80}},
                        .words = 4}), //
      pending_transfer({.index = 3,
                        .source = 3,
                        .source_addresses = {0x0},
                        .destinations = {{4, 0x40}, {5, 0x40}},
                        .words = 4}), // multicast destinations
  };
  const auto receive = receive_configuration(transfers, 6);
  ASSERT_TRUE(receive.has_value());
  EXPECT_EQ(receive->receive_counts, (std::vector<std::uint64_t>{0, 1, 2, 0, 1, 1}));
  EXPECT_EQ(receive->receive_bases, (std::vector<std::uint32_t>{0, 0x40, 0, 0, 0, 0}));

  // With 5 tiles, destination tile 5 of the multicast is out of range.
  const auto outside = receive_configuration(transfers, 5);
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().to_string(), "exchange destination is not writable");
}

TEST(MaterializedSchedule, ValidationBudgetWeighsSendersAndReceiversWithAFloor) {
  // Tile 0 sends 3 and receives 1: (3 + 1)(3 + 3 + 1) = 28; tile 1 receives
  // 2: 2 * 7 = 14; tiles 2, 3 receive 1: 4 each. Far below the floor.
  const std::vector<PendingTransfer> small = {
      pending_transfer({.index = 0,
                        .source = 0,
                        .source_addresses = {0x0},
                        .destinations = {{1, 0x40}, {2, 0x40}},
                        .words = 4}),
      pending_transfer({.index = 1,
                        .source = 0,
                        .source_addresses = {0x0},
                        .destinations = {{1, 0x80}},
                        .words = 4}),
      pending_transfer({.index = 2,
                        .source = 0,
                        .source_addresses = {0x0},
                        .destinations = {{3, 0x80}},
                        .words = 4}),
      pending_transfer({.index = 3,
                        .source = 3,
                        .source_addresses = {0x0},
                        .destinations = {{0, 0x80}},
                        .words = 4}),
  };
  // The weights above sum to 50, and 4 × 50 = 200 is below the floor, so the floor is returned.
  EXPECT_EQ(MaterializedSchedule::validation_budget(4, small), 0x20000000u);

  // Tile 0 sends n transfers to tile 1: 4(n(n + 1) + n(3n + 1)) =
  // 4(4n^2 + 2n), above the floor for n = 8200.
  std::vector<PendingTransfer> many;
  // Tile 0 has s = n, r = 0 and weight n + 1; tile 1 has s = 0, r = n and weight 3n + 1; for n =
  // 8200 the budget is 1,075,905,600.
  const std::uint64_t n = 8200;
  for (std::uint32_t i = 0; i < n; ++i)
    many.push_back(pending_transfer({.index = i,
                                     .source = 0,
                                     .source_addresses = {0x0},
                                     .destinations = {{1, 0x40}},
                                     .words = 1}));
  EXPECT_EQ(MaterializedSchedule::validation_budget(2, many), 4 * (4 * n * n + 2 * n));
}

// Tile 1 is the only point receiver; tiles 2, 4, 5 and 6 receive twice or in a multicast and have
// their rows patched.
TEST(MaterializedSchedule, APointReceiverKeepsItsRowAndOthersArePatched) {
  PhaseBeingPlaced phase({
      pending_transfer({.index = 0,
                        .source = 0,
                        .source_addresses = {0x0},
                        .destinations = {{1, 0x100000}},
                        .words = 4}), // point receiver: address not patched
      pending_transfer({.index = 1,
                        .source = 0,
                        .source_addresses = {0x40},
                        .destinations = {{2, 0x100}},
                        .words = 4}), // tile 2 receives twice
      pending_transfer({.index = 2,
                        .source = 3,
                        .source_addresses = {0x0},
                        .destinations = {{2, 0x200}},
                        .words = 4}),
      pending_transfer({.index = 3,
                        .source = 3,
                        .source_addresses = {0x40},
                        .destinations = {{4, 0xFFFFC}, {5, 0x100000}},
                        .words = 1}),
      pending_transfer({.index = 4,
                        .source = 3,
                        .source_addresses = {0x80},
                        .destinations = {{4, 0x40}, {6, 0xFFFFC}},
                        .words = 1}),
  });
  EXPECT_EQ(phase.receive.receive_bases[1], 0x100000u);

  // The point route's receiver row equals the topology's tile 0 to tile 1 receiver finalized with
  // tile 0's physical tile, with no patching.
  const auto point = route_transfer(phase.topology, phase.transfers[0], phase.receive,
                                    std::vector<std::uint16_t>{1}, 4);
  ASSERT_TRUE(point.has_value());
  EXPECT_TRUE(point->point);
  const auto exchange = phase.topology.point_to_point(0, 1, 4);
  EXPECT_EQ(
      point->exchange.receiver_rows.at(0),
      *vexa_exchange::finalize_point_receiver(exchange->receiver, *phase.topology.physical(0)));

  EXPECT_EQ(phase.error_of(0), "placed");
  EXPECT_EQ(phase.error_of(1), "placed");
  // Tile 2 receives from two transfers, so its route is not a point route.
  const auto patched = route_transfer(phase.topology, phase.transfers[2], phase.receive,
                                      std::vector<std::uint16_t>{2}, 4);
  ASSERT_TRUE(patched.has_value());
  EXPECT_FALSE(patched->point);
  // 0x100000 fails on tile 5, a patched multicast destination, while 0xFFFFC on tile 6 in transfer
  // 4 places; tile 1 held 0x100000 as a point receiver.
  EXPECT_EQ(phase.error_of(3), "tile address 0x100000 is not encodable");
  EXPECT_EQ(phase.error_of(4), "placed");
}

TEST(MaterializedSchedule, RejectsPayloadsAndLoopbacksItCannotPlace) {
  PendingTransfer empty = pending_transfer({.index = 0,
                                            .source = 0,
                                            .source_addresses = {0x0},
                                            .destinations = {{1, 0x40}},
                                            .words = 0});
  PendingTransfer odd_pair = pending_transfer({.index = 1,
                                               .source = 0,
                                               .source_addresses = {0x0},
                                               .destinations = {{2, 0x40}, {3, 0x40}},
                                               .words = 6,
                                               .width = ExchangeItemWidth::Paired64});
  // Only words is changed after construction, leaving the rest as built for 6 words.
  odd_pair.words = 5;
  PhaseBeingPlaced phase({
      empty, odd_pair,
      pending_transfer({.index = 2,
                        .source = 4,
                        .source_addresses = {0x0},
                        .destinations = {{4, 0x8000}},
                        .words = 4}), // only back to itself
      pending_transfer({.index = 3,
                        .source = 4,
                        .source_addresses = {0x0},
                        .destinations = {{5, 0x8000}, {4, 0x3000}},
                        .words = 4}), // into its own read element
      pending_transfer({.index = 4,
                        .source = 4,
                        .source_addresses = {0x0},
                        .destinations = {{5, 0x8000}, {4, 0x4000}},
                        .words = 4}), // a separate element
  });
  const std::string loopback = "exchange-schedule invariant failed: multicast loopback "
                               "requires separate source and destination memory elements";
  // The empty payload and the odd Paired64 word count share one error; a loopback as the only
  // destination and one into the read element both fail the invariant, while a write at 0x4000 on
  // the source is accepted.
  EXPECT_EQ(phase.error_of(0), "exchange payload is not a nonempty whole number of words");
  EXPECT_EQ(phase.error_of(1), "exchange payload is not a nonempty whole number of words");
  EXPECT_EQ(phase.error_of(2), loopback);
  EXPECT_EQ(phase.error_of(3), loopback);
  EXPECT_EQ(phase.error_of(4), "placed");
}

TEST(MaterializedSchedule, RecordsActivitiesFrontiersAndPlacementOfAPairedTransfer) {
  // The partner of logical tile 4 on the z410 topology must lie within the 16 tiles for the
  // schedule to index it.
  const auto partner = *vexa_exchange::Topology::z410().paired_logical(4);
  ASSERT_LT(partner, tiles);
  PhaseBeingPlaced phase({pending_transfer({.index = 0,
                                            .source = 4,
                                            .source_addresses = {0x100},
                                            .destinations = {{8, 0x200}, {9, 0x200}},
                                            .words = 64,
                                            .width = ExchangeItemWidth::Paired64})});
  const auto finish = phase.place(0);
  ASSERT_TRUE(finish.has_value());

  const ExchangeActivity &send = phase.activity(4, 0);
  const ExchangeActivity &busy = phase.activity(partner, 0);
  EXPECT_EQ(send.kind, ExchangeActivityKind::Send);
  EXPECT_EQ(busy.kind, ExchangeActivityKind::PartnerBusy);
  // The partner is busy from the send start to the send's memory end, not just to the send's end.
  EXPECT_EQ(busy.start, send.start);
  EXPECT_EQ(busy.end, send.memory_end);
  EXPECT_EQ(busy.memory_end, send.memory_end);
  EXPECT_EQ(busy.address, 0x100u);
  EXPECT_EQ(busy.words, 64u);
  EXPECT_EQ(busy.receivers, 2);
  EXPECT_EQ(busy.width, ExchangeItemWidth::Paired64);
  // Source and partner frontiers differ: send_free is send_end on tile 4 but send_horizon on the
  // partner.
  EXPECT_EQ(phase.schedule.tile_frontier[4].send_free, send.end);
  EXPECT_EQ(phase.schedule.tile_frontier[partner].send_free, send.memory_end);

  std::uint32_t latest = send.end;
  for (const std::uint16_t tile : {8, 9}) {
    const ExchangeActivity &receive = phase.activity(tile, 0);
    EXPECT_EQ(receive.kind, ExchangeActivityKind::Receive);
    EXPECT_EQ(receive.address, 0x200u);
    EXPECT_EQ(phase.schedule.tile_frontier[tile].receive_free, receive.end);
    latest = std::max(latest, receive.end);
  }
  // The finish is the latest of the send end and both receive ends.
  EXPECT_EQ(*finish, latest);
  // The source stays binding with no predecessor, since nothing was placed before transfer 0.
  EXPECT_EQ(phase.schedule.placements[0], (TransferPlacement{std::nullopt, send.start, latest, 4}));
  EXPECT_EQ(phase.schedule.order, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(phase.schedule.sends[4], (std::vector<std::uint32_t>{0}));
  // The partner's last_sender is set even though it records no read history.
  EXPECT_EQ(phase.state[partner].last_sender, 0u);
  // The source reads one element; each receiver writes one.
  EXPECT_EQ(phase.schedule.tile_memory[4].reads.intervals().size(), 1u);
  EXPECT_EQ(phase.schedule.tile_memory[8].writes.intervals().size(), 1u);
  EXPECT_TRUE(phase.schedule.tile_memory[partner].reads.intervals().empty());
}

// Every placement but the last uses ready 0, so only frontiers decide: transfer 0 starts with
// every frontier 0 and binds its source, tile 2; transfer 2 waits on tile 1's sending side after
// transfer 1; transfer 3 waits on tile 2's receiving side, busy with transfer 1's 400 words.
TEST(MaterializedSchedule, TheBindingEndpointIsTheLatestOneOrTheSourceAfterAPredecessor) {
  PhaseBeingPlaced phase({
      pending_transfer({.index = 0,
                        .source = 2,
                        .source_addresses = {0x0},
                        .destinations = {{8, 0x0}},
                        .words = 2}), // tile 2 sends early
      pending_transfer({.index = 1,
                        .source = 1,
                        .source_addresses = {0x0},
                        .destinations = {{2, 0x8000}},
                        .words = 400}), // then receives long
      pending_transfer({.index = 2,
                        .source = 1,
                        .source_addresses = {0x4000},
                        .destinations = {{5, 0x0}},
                        .words = 4}), // bound by tile 1's send
      pending_transfer({.index = 3,
                        .source = 6,
                        .source_addresses = {0x0},
                        .destinations = {{2, 0xC000}},
                        .words = 4}), // bound by tile 2's receive
      pending_transfer({.index = 4,
                        .source = 2,
                        .source_addresses = {0x4000},
                        .destinations = {{2, 0x10000}, {7, 0x0}},
                        .words = 4}), // tile 2 as source wins
      pending_transfer({.index = 5,
                        .source = 10,
                        .source_addresses = {0x0},
                        .destinations = {{11, 0x0}},
                        .words = 4}), // bound by a predecessor
  });
  for (std::uint32_t t = 0; t < 5; ++t)
    ASSERT_EQ(phase.error_of(t), "placed") << t;
  const auto &placements = phase.schedule.placements;
  EXPECT_EQ(placements[0]->binding_tile, 2);
  EXPECT_EQ(placements[0]->binding_predecessor, std::nullopt);
  // Tile 1's send frontier is set by transfer 1, so it binds and transfer 1, its last sender, is
  // the predecessor.
  EXPECT_EQ(placements[2]->binding_tile, 1);
  EXPECT_EQ(placements[2]->binding_predecessor, 1u);
  // Tile 2's receive frontier from transfer 1 is later than tile 6's send frontier, and transfer 1
  // was its last receiver.
  EXPECT_EQ(placements[3]->binding_tile, 2);
  EXPECT_EQ(placements[3]->binding_predecessor, 1u);
  // Tile 2 wins through its receiving side, but as the source it names its
  // last sender.
  EXPECT_EQ(placements[4]->binding_tile, 2);
  EXPECT_EQ(placements[4]->binding_predecessor, 0u);

  // ready is transfer 1's finish, later than the frontiers of tiles 10 and 11, so the source binds
  // with no predecessor and starts at ready or later.
  const std::uint32_t ready = placements[1]->finish;
  ASSERT_TRUE(phase.place(5, ready).has_value());
  EXPECT_EQ(placements[5]->binding_tile, 10);
  EXPECT_EQ(placements[5]->binding_predecessor, std::nullopt);
  EXPECT_GE(placements[5]->start, ready);
}

// A sender that reads an element while a receive writes it waits for the
// receive's memory end; every iteration of a repeated transfer counts.
TEST(MaterializedSchedule, SendsWaitForReceivesIntoTheElementsTheyRead) {
  // Transfer 0 writes 1000 words into tile 0 at 0x0; transfer 1 then sends from tile 0, reading
  // the given addresses, one per iteration.
  struct Case {
    const char *name;
    std::vector<std::uint32_t> source_addresses;
    bool delayed;
  };
  const Case cases[] = {
      {"other element", {0x10000}, false},
      {"same element", {0x100}, true},
      {"second iteration in the same element", {0x10000, 0x100}, true},
  };
  for (const Case &c : cases) {
    PhaseBeingPlaced phase({
        pending_transfer({.index = 0,
                          .source = 1,
                          .source_addresses = {0x0},
                          .destinations = {{0, 0x0}},
                          .words = 1000}),
        pending_transfer({.index = 1,
                          .source = 0,
                          .source_addresses = {c.source_addresses},
                          .destinations = {{2, 0x0}},
                          .words = 1000}),
    });
    ASSERT_TRUE(phase.place(0).has_value());
    ASSERT_TRUE(phase.place(1).has_value());
    const ExchangeActivity &receive = phase.activity(0, 0);
    // Tile 0's first activity is transfer 0's receive and its second the send of transfer 1.
    const ExchangeActivity &send = phase.activity(0, 1);
    // A delayed send starts exactly at the receive's memory end, not merely after it; an undelayed
    // one starts before it.
    EXPECT_EQ(send.start >= receive.memory_end, c.delayed) << c.name;
    if (c.delayed) {
      EXPECT_EQ(send.start, receive.memory_end) << c.name;
    }
  }
}

} // namespace
} // namespace vexa_codegen::exchange
