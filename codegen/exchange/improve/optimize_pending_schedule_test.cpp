/*
 * Checks optimize_owned_pending against a combined-priority greedy schedule built by hand from the
 * same generated phase, and checks that a receive configuration error reaches the caller
 * unchanged.
 */
#include "codegen/exchange/improve/optimize_pending_schedule.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/construct/greedy_scheduler.hpp"
#include "codegen/exchange/testing/order_checks.hpp"
#include "codegen/exchange/testing/sample_phases.hpp"
#include "codegen/exchange/testing/transfers.hpp"
#include "exchange/testing/topology.hpp"

namespace vexa_codegen::exchange {
namespace {

using test::pending_transfer;
using vexa_exchange::test::first_tiles;

constexpr std::uint16_t tile_count = 64;

TEST(OptimizeOwnedPending, ImprovesTheGreedyScheduleOfTheTransfersItKeeps) {
  const auto transfers = test::generated_phase(snapshot_gen::Family::Mixed, tile_count, 150, 5);
  const auto topology = first_tiles(tile_count);
  // The problem, receive configuration and greedy schedule are rebuilt the way
  // optimize_pending_schedule builds them, so that horizons can be compared.
  const auto problem = SchedulingProblem::create(transfers, tile_count);
  const auto receive = receive_configuration(transfers, tile_count).value();
  const auto greedy = materialize_greedy_schedule_with_priority({topology, problem, receive},
                                                                GreedyPriority::Combined);
  ASSERT_TRUE(greedy.has_value()) << greedy.error().to_string();

  const auto scheduled = optimize_owned_pending(topology, transfers, tile_count);
  ASSERT_TRUE(scheduled.has_value()) << scheduled.error().to_string();
  EXPECT_EQ(scheduled->transfers, transfers);
  EXPECT_EQ(scheduled->receive, receive);
  // An equal initial horizon shows that improvement started from exactly this greedy schedule; the
  // next check shows it never lengthened it.
  EXPECT_EQ(scheduled->improved.initial_horizon, greedy->horizon);
  EXPECT_LE(scheduled->improved.schedule.horizon, greedy->horizon);
  // An empty fault string means the final order still puts every transfer after its predecessors.
  EXPECT_EQ(test::topological_permutation_fault(problem, scheduled->improved.schedule.order), "");
}

// Tiles run from 0 to tile_count - 1, so a destination on tile tile_count is out of range.
TEST(OptimizeOwnedPending, FailsWithTheReceiveConfigurationError) {
  // A destination outside the phase's tiles.
  const std::vector<PendingTransfer> transfers{
      pending_transfer({.source = 0,
                        .source_addresses = {0x100},
                        .destinations = {{tile_count, 0x100}},
                        .words = 4})};
  const auto scheduled = optimize_owned_pending(first_tiles(tile_count), transfers, tile_count);
  ASSERT_FALSE(scheduled.has_value());
  // The error text comes from the receive configuration, since scheduling is never reached.
  EXPECT_EQ(scheduled.error().to_string(), "exchange destination is not writable");
}

} // namespace
} // namespace vexa_codegen::exchange
