// Row timing read from the rows the topology actually assembles.
#include <gtest/gtest.h>

#include "exchange/fabric/point_receiver.hpp"
#include "exchange/fabric/receive_row_timing.hpp"
#include "exchange/fabric/receive_window.hpp"
#include "exchange/fabric/sender_row_timing.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_exchange {
namespace {

// Logical 6 maps to physical 192 (column 3 × 64, group 0, partner 0, half 0), and the column is
// the id shifted right by 6, as the first test checks.
constexpr std::uint16_t column_three = 6; // Z410 logical 6 sits in column 3

struct PointRows {
  InstructionRow sender;
  InstructionRow receiver;
};

// Builds the point-to-point rows, then writes the sender's physical id into the receiver as its
// source; EXPECT rather than ASSERT because gtest's fatal assertions need a void function.
PointRows point_rows(const Topology &topology, std::uint16_t sender, std::uint16_t receiver,
                     std::uint32_t count) {
  const auto exchange = topology.point_to_point(sender, receiver, count);
  EXPECT_TRUE(exchange) << exchange.error().debug();
  const auto row = finalize_point_receiver(exchange->receiver, *topology.physical(sender));
  EXPECT_TRUE(row) << row.error().debug();
  return {exchange->sender_row, *row};
}

// Sender 100 to logical 6 with 10 words: the count is under 52, so teardown is 113 + 10 = 123, and
// the pointer lands 2 × 3 + 52 = 58 cycles after the source, at 171.
TEST(RowTimingOnTopologyRows, PointReceiverOnColumnThree) {
  const Topology z410 = Topology::z410();
  ASSERT_EQ(*z410.physical(column_three) >> 6, 3);
  const PointRows rows = point_rows(z410, 100, column_three, 10);
  const auto timing = receive_row_timing(rows.receiver, 0);
  ASSERT_TRUE(timing);
  EXPECT_EQ(timing->source, 113u);
  EXPECT_EQ(timing->teardown, 123u);
  EXPECT_EQ(timing->pointer_time, 171u);
  EXPECT_EQ(timing->horizon, 186u);
  // The earliest event carries the sender's physical id written in by finalize_point_receiver.
  EXPECT_EQ(timing->events[0].value(), *z410.physical(100));

  // At offset 1000 every time shifts by 1000 and the payload ends count cycles after the pointer,
  // 1171 + 10 = 1181; sorted by time, the teardown at 1123 comes second.
  const auto window = scheduled_receive_window(*timing, 1000, 10, std::nullopt);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->stream_start, 1113u);
  EXPECT_EQ(window->stream_end, 1123u);
  EXPECT_EQ(window->payload_start, 1171u);
  EXPECT_EQ(window->payload_end, 1181u);
  EXPECT_EQ(window->events[1].kind, ReceiveEventKind::Teardown);
  EXPECT_EQ(window->events[1].time, 1123u);
}

// The receiver selects its source t + 1 cycles after the sender's first
// payload word, t being the fabric time between them, whatever the length.
TEST(RowTimingOnTopologyRows, SourceFollowsTheFirstPayloadWordByTheFabricTime) {
  const Topology z410 = Topology::z410();
  const std::pair<std::uint16_t, std::uint16_t> endpoints[] = {
      {0, 1}, {46, 45}, {100, 900}, {1471, 0}, {700, 6}};
  for (const auto &[sender, receiver] : endpoints) {
    // The counts straddle the 52-word teardown switch and the 64-word explicit-send limit, and end
    // at the 4148 maximum.
    for (const std::uint32_t count : {1u, 10u, 52u, 53u, 64u, 65u, 4148u}) {
      SCOPED_TRACE(::testing::Message() << sender << " -> " << receiver << " x" << count);
      const PointRows rows = point_rows(z410, sender, receiver, count);
      const auto send = sender_row_timing(rows.sender, 0);
      const auto receive = receive_row_timing(rows.receiver, 0);
      ASSERT_TRUE(send);
      ASSERT_TRUE(receive);
      const std::int32_t t = time_to_mux(*z410.physical(sender), *z410.physical(receiver));
      // Signed difference because t can be negative, down to -78, which puts the receiver's source
      // before the sender's first payload word.
      EXPECT_EQ(static_cast<std::int64_t>(*receive->source) - send->payload_start, t + 1);
      EXPECT_EQ(send->payload_end - send->payload_start, count);
      // Long receives tear down after the pointer, at least one cycle later.
      if (count >= 52)
        EXPECT_EQ(*receive->teardown - *receive->pointer_time, std::max(count - 52, 1u));
      else
        EXPECT_EQ(*receive->teardown - *receive->source, count);
    }
  }
}

// Count 65 needs an explicit send of 64 and an offset send of 1; each unpaired receiver row reads
// back the same pointer address, four times the placeholder pointer value.
TEST(RowTimingOnTopologyRows, MulticastAndPairedRowsReadBack) {
  const Topology z410 = Topology::z410();
  const std::uint16_t receivers[] = {column_three, 7, 900, 901};
  const auto multicast = z410.multicast(100, receivers, 65, 0);
  ASSERT_TRUE(multicast);
  const auto send = sender_row_timing(multicast->sender_row, 0);
  ASSERT_TRUE(send);
  EXPECT_EQ(send->payload_end - send->payload_start, 65u);
  for (const InstructionRow &row : multicast->receiver_rows) {
    const auto timing = receive_row_timing(row, 0);
    ASSERT_TRUE(timing) << timing.error().debug();
    EXPECT_FALSE(timing->paired);
    EXPECT_EQ(timing->pointer_address, 0x50000u); // the placeholder pointer 0x14000
  }

  // In paired rows the pointer takes effect 2 cycles after the paired stream starts, the stream
  // lasts count = 10 cycles, and at offset 500 the payload starts at pointer time + 500.
  const auto paired = z410.paired_multicast(100, receivers, 10);
  ASSERT_TRUE(paired) << paired.error().debug();
  for (const InstructionRow &row : paired->receiver_rows) {
    const auto timing = receive_row_timing(row, 0);
    ASSERT_TRUE(timing) << timing.error().debug();
    EXPECT_TRUE(timing->paired);
    ASSERT_TRUE(timing->paired_start && timing->paired_end && timing->pointer_time);
    EXPECT_EQ(*timing->pointer_time, *timing->paired_start + 2);
    EXPECT_EQ(*timing->paired_end, *timing->paired_start + 10);
    const auto window = scheduled_receive_window(*timing, 500, 10, std::nullopt);
    ASSERT_TRUE(window) << window.error().debug();
    EXPECT_EQ(window->payload_start, *timing->pointer_time + 500);
  }
}

} // namespace
} // namespace vexa_exchange
