#include "codegen/exchange/schedule/memory_safe_offset.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/transfers.hpp"
#include "exchange/fabric/point_receiver.hpp"
#include "exchange/testing/topology.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange::hazards {
namespace {

using test::pending_transfer;
using vexa_exchange::test::first_tiles;

// A point-to-point transfer of 16 words from tile 0 (reading 0x100) to tile 1
// (writing 0x200), both in element 0 of their tiles, on an empty builder, so
// only the histories can delay it.
struct Placement {
  Placement()
      : topology(first_tiles(2)), transfer(pending_transfer({.index = 0,
                                                             .source = 0,
                                                             .source_addresses = {0x100},
                                                             .destinations = {{1, 0x200}},
                                                             .words = 16})),
        builder(vexa_exchange::PhaseProgramBuilder::create(2)), memory(2) {
    auto exchange = topology.point_to_point(0, 1, 16);
    VEXA_INVARIANT(exchange.has_value(), "test exchange assembles");
    auto row = vexa_exchange::finalize_point_receiver(exchange->receiver, *topology.physical(0));
    VEXA_INVARIANT(row.has_value(), "test receiver finalizes");
    plan.emplace(*vexa_exchange::MulticastPlan::prepare({{*row}, exchange->sender_row}));
  }

  // The send start and the receive's payload start at the chosen offset.
  std::pair<std::uint32_t, std::uint32_t> place(std::uint32_t ready) {
    const std::vector<std::uint16_t> destinations{1};
    const HazardFreeRequest request{.transfer = transfer,
                                    .plan = *plan,
                                    .reserved = {},
                                    .destinations = destinations,
                                    .items = 16,
                                    .ready = ready};
    const auto offset = memory_safe_transfer_offset(builder, memory, request);
    EXPECT_TRUE(offset.has_value());
    const auto timing = builder.transfer_timing_at(
        {.sender = 0, .receivers = destinations, .plan = *plan, .length = 16}, *offset);
    return {timing->send_start, timing->payload_starts.at(0)};
  }

  vexa_exchange::Topology topology;
  PendingTransfer transfer;
  vexa_exchange::PhaseProgramBuilder builder;
  std::optional<vexa_exchange::MulticastPlan> plan;
  std::vector<TileMemorySchedule> memory;
};

TEST(MemorySafeOffset, ConflictsDelayBySendsAndReceivesUntilTheirMemoryEnds) {
  Placement free;
  const auto [send0, receive0] = free.place(0);
  const std::uint32_t latency = receive0 - send0;

  // A receive writing the source's element until 500 holds the send back to
  // exactly 500.
  Placement source_busy;
  source_busy.memory[0].writes.record(span_memory_elements(0x3000, 1), 0, 500);
  EXPECT_EQ(source_busy.place(0).first, 500u);

  // A send reading the destination's element until 800 holds the receive's
  // payload back to exactly 800.
  Placement destination_busy;
  destination_busy.memory[1].reads.record(span_memory_elements(0x0, 1), 0, 800);
  EXPECT_EQ(destination_busy.place(0).second, 800u);

  // Both: the larger delay wins, and the repeated pass accepts it.
  Placement both;
  both.memory[0].writes.record(span_memory_elements(0x0, 1), 0, 500);
  both.memory[1].reads.record(span_memory_elements(0x0, 1), 0, 500 + latency + 300);
  EXPECT_EQ(both.place(0), std::make_pair(800u, 800u + latency));

  // Reads on the source and writes on the destination are no hazard, nor is
  // another element, nor an interval that ends before the transfer starts.
  Placement harmless;
  harmless.memory[0].reads.record(span_memory_elements(0x0, 1), 0, 5000);
  harmless.memory[1].writes.record(span_memory_elements(0x0, 1), 0, 5000);
  harmless.memory[0].writes.record(span_memory_elements(0x4000, 1), 0, 5000);
  harmless.memory[0].writes.record(span_memory_elements(0x0, 1), 0, send0);
  EXPECT_EQ(harmless.place(0), std::make_pair(send0, receive0));
  // The ready cycle is where the search starts.
  EXPECT_EQ(harmless.place(1000).first, send0 + 1000);
}

TEST(MemorySafeOffset, DestinationCheckReportsTheDelayPastTheConflict) {
  TileMemorySchedule tile;
  tile.reads.record(span_memory_elements(0x4000, 1), 100, 300);
  EXPECT_EQ(destination_conflict(tile, 0x4010, 4, 200, 250).found, true);
  EXPECT_EQ(destination_conflict(tile, 0x4010, 4, 200, 250).delay, 100u);
  EXPECT_EQ(destination_conflict(tile, 0x4010, 4, 300, 350).found, false);
  EXPECT_EQ(destination_conflict(tile, 0x0, 4, 200, 250).found, false);
  EXPECT_EQ(destination_conflict(tile, 0x3FF0, 8, 50, 150).delay, 250u);
}

} // namespace
} // namespace vexa_codegen::exchange::hazards
