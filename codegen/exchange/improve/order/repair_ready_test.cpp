/*
 * Checks the repair search's ranking record and the functions that build it. The first test makes
 * one field better and every later field worse, so a pass shows both the field's direction and its
 * place in the comparison order. The second test shows the position tie-break on otherwise equal
 * records. The third builds a record from a six-tile state for a paired transfer, tracing its
 * ready cycle, endpoint work and continuation count, then checks the static key of another
 * transfer.
 */
#include "codegen/exchange/improve/order/repair_ready.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexa_codegen::exchange::order {
namespace {

// Each field made better than in `base` while every later field is made
// worse: the record must still rank greater, which shows both the field's
// direction and that it decides before every later one.
TEST(RepairReady, EachFieldDecidesBeforeTheLaterOnesInItsDirection) {
  // Each field sits in the middle of its range, so every edit below can move it one step either
  // way.
  const RepairReady base{.strict_bucket = 5,
                         .ready_cycle = 50,
                         .bucket = 5,
                         .continued_destinations = 2,
                         .in_neighborhood = true,
                         .endpoint_work = 500,
                         .position = 50,
                         .transfer = 10};
  using Edit = std::function<void(RepairReady &)>;
  // Entry i edits the field that is compared i-th, counting from 0; `worse` keeps the same order,
  // so the loop can pair a field with all those after it.
  const std::vector<Edit> better = {
      [](RepairReady &r) { r.strict_bucket = 4; },
      [](RepairReady &r) { r.ready_cycle = 49; },
      [](RepairReady &r) { r.bucket = 4; },
      [](RepairReady &r) { r.continued_destinations = 3; },
      [](RepairReady &r) { r.in_neighborhood = true; }, // see the flip below
      [](RepairReady &r) { r.endpoint_work = 501; },
      [](RepairReady &r) { r.position = 49; },
      [](RepairReady &r) { r.transfer = 9; },
  };
  const std::vector<Edit> worse = {
      [](RepairReady &r) { r.strict_bucket = 6; },
      [](RepairReady &r) { r.ready_cycle = 51; },
      [](RepairReady &r) { r.bucket = 6; },
      [](RepairReady &r) { r.continued_destinations = 1; },
      [](RepairReady &r) { r.in_neighborhood = false; },
      [](RepairReady &r) { r.endpoint_work = 499; },
      [](RepairReady &r) { r.position = 51; },
      [](RepairReady &r) { r.transfer = 11; },
  };
  for (std::size_t field = 0; field < better.size(); ++field) {
    // Numbered from 1 so the trace names the field's place in the comparison order.
    SCOPED_TRACE("field " + std::to_string(field + 1));
    RepairReady reference = base;
    // The neighborhood flag has only two values: compare true against false.
    if (field == 4)
      reference.in_neighborhood = false;
    RepairReady preferred = reference;
    better[field](preferred);
    // Fields before `field` keep their base values, so the comparison is first decided at `field`.
    // For field 1 (ready_cycle 49), bucket becomes 6, continued_destinations 1 and so on, yet the
    // record must still rank greater.
    for (std::size_t later = field + 1; later < worse.size(); ++later)
      worse[later](preferred);
    // `<=>` is written by hand while `==` is defaulted, so both directions and inequality are
    // checked to keep them consistent.
    EXPECT_GT(preferred, reference);
    EXPECT_LT(reference, preferred);
    EXPECT_NE(preferred, reference);
  }
}

TEST(RepairReady, RecordsEqualButForPositionRankBySmallerPosition) {
  // All fields before position are equal (the unset ones are 0), so position 3 must rank above 4.
  const RepairReady first{.strict_bucket = 0, .bucket = 0, .position = 3, .transfer = 7};
  RepairReady second = first;
  second.position = 4;
  EXPECT_GT(first, second);
  EXPECT_EQ(first <=> first, std::strong_ordering::equal);
}

TEST(RepairReady, ComputedFromTheEndpointsItNeeds) {
  // A paired send from tile 2 (partner 3) to tiles 0 and 5.
  PendingTransfer paired;
  paired.source = 2;
  paired.partner = 3;
  paired.destinations = {{5, 0x200}, {0, 0x100}};
  paired.words = 8;
  paired.width = ExchangeItemWidth::Paired64;
  // Four copies give indices 0 to 3; the transfers differ only through the per-transfer vectors
  // below.
  const std::vector<PendingTransfer> transfers(4, paired);

  RepairState state;
  state.transfers = transfers;
  // The send sides are tiles 2 (10) and 3 (40); the receive sides are tiles 5 (20) and 0 (30), so
  // the ready cycle is max(10, 40, 20, 30) = 40. Tile 2's receive value of 99 is never read.
  state.send_free = {0, 0, 10, 40, 0, 0};
  state.receive_free = {30, 0, 99, 0, 0, 20};
  // Tile 0 continues at the transfer's address, tile 5 elsewhere.
  state.receive_continuation = {0x100,        std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, 0x1FC};
  // Powers of two make the sum show exactly which tiles were counted: 4 + 8 + 32 + 1 = 45, leaving
  // out tiles 1 and 4.
  state.remaining_work = {1, 2, 4, 8, 16, 32};
  // Reversed positions: transfer 3 is at position 0 and bucket 0, while transfer 0 is at position
  // 3 and bucket 3 / 2 = 1.
  state.position = {3, 2, 1, 0};
  state.in_neighborhood = {false, false, false, true};
  state.bucket_width = 2;

  const RepairReady record = repair_ready(3, state);
  EXPECT_EQ(record.ready_cycle, 40u); // the partner's send side; tile 2's receive side is unused
  // Tile 0's continuation 0x100 matches its destination address; tile 5's 0x1FC is not 0x200.
  EXPECT_EQ(record.continued_destinations, 1u);
  EXPECT_EQ(record.endpoint_work, 4u + 8 + 32 + 1);
  EXPECT_EQ(record.position, 0u);
  EXPECT_EQ(record.bucket, 0u);
  // `repair_ready` leaves strict_bucket equal to bucket; only broader scope clears it.
  EXPECT_EQ(record.strict_bucket, 0u);
  EXPECT_TRUE(record.in_neighborhood);
  EXPECT_EQ(record.transfer, 3u);

  // The static key keeps its dynamic fields at 0, whatever the send, receive and work values in
  // the state.
  const RepairReady key = static_ready_key(0, state);
  EXPECT_EQ(key, (RepairReady{.strict_bucket = 1,
                              .ready_cycle = 0,
                              .bucket = 1,
                              .continued_destinations = 0,
                              .in_neighborhood = false,
                              .endpoint_work = 0,
                              .position = 3,
                              .transfer = 0}));
}

} // namespace
} // namespace vexa_codegen::exchange::order
