/*
 * Checks that a plan takes the sender's payload span and horizon, and one receive timing per
 * receiver row in row order, all read at base 0. Also checks that preparing stops at the first row
 * that fails, and that the sender row is read before any receiver row.
 */
#include "exchange/builder/multicast_plan.hpp"

#include <gtest/gtest.h>

#include "exchange/fabric/sender_row_timing.hpp"
#include "exchange/testing/builder_transfers.hpp"
#include "exchange/testing/topology.hpp"

namespace vexa_exchange {
namespace {

TEST(MulticastPlan, ReadsTheSenderAndEveryReceiverRowAtBaseZero) {
  const Topology topology = test::first_tiles(8);
  const std::uint16_t receivers[] = {6, 2, 3};
  const auto exchange = topology.multicast(1, receivers, 100, 0);
  ASSERT_TRUE(exchange.has_value());
  const auto plan = MulticastPlan::prepare(*exchange);
  ASSERT_TRUE(plan.has_value());

  const auto sender = sender_row_timing(exchange->sender_row, 0);
  EXPECT_EQ(plan->payload_start(), sender->payload_start);
  // The topology was asked for 100 items, so the payload spans 100 cycles on the sender.
  EXPECT_EQ(plan->payload_end() - plan->payload_start(), 100u);
  EXPECT_EQ(plan->sender_horizon(), sender->horizon);
  ASSERT_EQ(plan->receivers().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(plan->receivers()[i], *receive_row_timing(exchange->receiver_rows[i], 0));
  EXPECT_EQ(plan->exchange(), *exchange);
}

TEST(MulticastPlan, ReturnsTheFirstRowFailure) {
  const Topology topology = test::first_tiles(8);
  const std::uint16_t receivers[] = {6, 2, 3};
  MulticastExchange exchange = *topology.multicast(1, receivers, 10, 0);
  exchange.receiver_rows[1][0] = 0; // no entry sync
  exchange.receiver_rows[2] = {0x41800003, layout::return_word};
  // Receiver row 1 fails before row 2 is read, so row 2's fault is never reported.
  EXPECT_EQ(MulticastPlan::prepare(exchange).error(), ExchangeError::schedule("receive row entry"));

  // The sender row is read first.
  exchange.sender_row = {0x41800003, layout::return_word};
  EXPECT_EQ(MulticastPlan::prepare(exchange).error(), ExchangeError::schedule("sender payload"));
}

} // namespace
} // namespace vexa_exchange
