#include "codegen/exchange/improve/order/critical_neighborhood.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/order_checks.hpp"
#include "codegen/exchange/testing/sample_phases.hpp"
#include "codegen/exchange/testing/simulated_incumbent.hpp"
#include "codegen/exchange/testing/transfers.hpp"
#include "runtime/testing/log_capture.hpp"

namespace vexa_codegen::exchange::order {
namespace {

using test::simulated_incumbent;
using test::topological_permutation_fault;
using Order = std::vector<std::uint32_t>;
using test::pending_transfer;

std::optional<Order> propose(const SchedulingProblem &problem,
                             const test::SimulatedIncumbent &incumbent, RepairScope scope) {
  return critical_neighborhood_order(problem, incumbent.order, incumbent.placements, scope);
}

TEST(CriticalNeighborhoodOrder, PhasesOfOneTransferOrNoneKeepTheirOrder) {
  const std::vector<PendingTransfer> none;
  const std::vector<PendingTransfer> one = {pending_transfer(
      {.source = 0, .source_addresses = {0x100}, .destinations = {{1, 0x100}}, .words = 4})};
  for (const RepairScope scope : {RepairScope::Broader, RepairScope::Local}) {
    const auto empty = SchedulingProblem::create(none, 2);
    EXPECT_EQ(critical_neighborhood_order(empty, Order{}, {}, scope), Order{});
    const auto single = SchedulingProblem::create(one, 2);
    EXPECT_EQ(propose(single, simulated_incumbent(single, {0}), scope), Order{0});
  }
}

TEST(CriticalNeighborhoodOrder, AnIsolatedCriticalTransferKeepsTheIncumbentOrder) {
  // 0 finishes last on tiles nothing else uses, so only it is marked; the
  // incumbent's unusual order comes back as it is.
  const std::vector<PendingTransfer> transfers = {
      pending_transfer(
          {.source = 0, .source_addresses = {0x100}, .destinations = {{1, 0x100}}, .words = 64}),
      pending_transfer(
          {.source = 2, .source_addresses = {0x100}, .destinations = {{3, 0x100}}, .words = 4}),
      pending_transfer(
          {.source = 2, .source_addresses = {0x200}, .destinations = {{3, 0x200}}, .words = 4})};
  const auto problem = SchedulingProblem::create(transfers, 4);
  const auto incumbent = simulated_incumbent(problem, {2, 1, 0});
  for (const RepairScope scope : {RepairScope::Broader, RepairScope::Local})
    EXPECT_EQ(propose(problem, incumbent, scope), (Order{2, 1, 0}));
}

// Tile 0 sends 10 words to tile 1 (0), then 10 words to tile 2 (1); tile 3
// sends 2 words to tile 1 (2) and tile 4 one word to tile 5 (3). The critical
// chain is 1 <- 0, widened on tile 1 to 2. Buckets are two positions wide.
// Broader repair lets 3, ready at cycle 0, overtake 1, which waits for tile
// 0; local repair keeps 1 in the first bucket ahead of it.
TEST(CriticalNeighborhoodOrder, BroaderRepairFollowsReadyCyclesLocalRepairBuckets) {
  const std::vector<PendingTransfer> transfers = {
      pending_transfer(
          {.source = 0, .source_addresses = {0x0}, .destinations = {{1, 0x100}}, .words = 10}),
      pending_transfer(
          {.source = 0, .source_addresses = {0x40}, .destinations = {{2, 0x100}}, .words = 10}),
      pending_transfer(
          {.source = 3, .source_addresses = {0x0}, .destinations = {{1, 0x200}}, .words = 2}),
      pending_transfer(
          {.source = 4, .source_addresses = {0x0}, .destinations = {{5, 0x0}}, .words = 1})};
  const auto problem = SchedulingProblem::create(transfers, 6);
  const auto incumbent = simulated_incumbent(problem, {0, 1, 2, 3});
  EXPECT_EQ(propose(problem, incumbent, RepairScope::Broader), (Order{0, 3, 1, 2}));
  EXPECT_EQ(propose(problem, incumbent, RepairScope::Local), (Order{0, 1, 3, 2}));
}

// 600 transfers from tile 0, each to its own tile, so each is its own group.
// After every simulated placement all other groups' queue entries carry an
// outdated ready cycle and are popped and refreshed once more: about n^2 / 2
// pops in broader mode, far above the budget of 65,536. Local mode refreshes
// only within the current bucket.
std::vector<PendingTransfer> one_sender_fan_out() {
  std::vector<PendingTransfer> transfers;
  for (std::uint32_t t = 0; t < 600; ++t)
    transfers.push_back(
        pending_transfer({.source = 0,
                          .source_addresses = {0x40 * t},
                          .destinations = {{static_cast<std::uint16_t>(t + 1), 0x100}},
                          .words = 1 + t % 7}));
  return transfers;
}

TEST(CriticalNeighborhoodOrder, BroaderRepairGivesUpAtItsBudgetLocalRepairCompletes) {
  const auto transfers = one_sender_fan_out();
  const auto problem = SchedulingProblem::create(transfers, 1472);
  const auto incumbent = simulated_incumbent(problem, test::index_order(transfers.size()));
  EXPECT_EQ(propose(problem, incumbent, RepairScope::Broader), std::nullopt);
  const auto local = propose(problem, incumbent, RepairScope::Local);
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(topological_permutation_fault(problem, *local), "");
}

// Installs a sink for the order searches' debug events on standard error,
// runs both searches on the fan-out phase and exits. It runs in a freshly
// started copy of the test program, so a sink installed earlier in this
// process cannot take its place.
[[noreturn]] void emit_fan_out_events() {
  vexa_runtime::test::capture_logs({.filter = "vexa_codegen::exchange::order=debug"});
  const auto transfers = one_sender_fan_out();
  const auto problem = SchedulingProblem::create(transfers, 1472);
  const auto incumbent = simulated_incumbent(problem, test::index_order(transfers.size()));
  (void)propose(problem, incumbent, RepairScope::Broader);
  (void)propose(problem, incumbent, RepairScope::Local);
  std::fflush(stderr);
  std::_Exit(0);
}

TEST(CriticalNeighborhoodOrder, BudgetAndFinishEventsCarryTheirFields) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The budget is max(65,536, 8 * 600) pops; the pop past it ends the search.
  // Local mode counts stale pops too, so its visits run into the thousands
  // for 600 placements.
  EXPECT_EXIT(emit_fan_out_events(), ::testing::ExitedWithCode(0),
              "DEBUG vexa_codegen::exchange::order: broader exchange repair reached its "
              "queue-work budget transfers=600 visits=65537\n"
              "[^\n]*DEBUG vexa_codegen::exchange::order: finished exchange repair ordering "
              "transfers=600 visits=[0-9]{4,} local=true\n");
}

// Generated phases with memory dependencies: every proposal in either mode is
// a topological permutation or the incumbent itself, and proposals fed back
// as incumbents stay so. Some proposals must differ from their incumbent, or
// the check proves nothing.
TEST(CriticalNeighborhoodOrder, ProposalsOfGeneratedPhasesAreTopologicalPermutations) {
  struct Case {
    snapshot_gen::Family family;
    std::uint16_t tiles;
    std::uint32_t transfers;
  };
  const Case cases[] = {
      {snapshot_gen::Family::Chain, 8, 150},     {snapshot_gen::Family::Chain, 64, 400},
      {snapshot_gen::Family::Chain, 1472, 300},  {snapshot_gen::Family::Mixed, 16, 200},
      {snapshot_gen::Family::Paired64, 32, 200}, {snapshot_gen::Family::Broadcast, 24, 120},
  };
  std::size_t changed = 0;
  std::size_t checked = 0;
  for (const Case &c : cases) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
      const auto transfers = test::generated_phase(c.family, c.tiles, c.transfers, seed);
      ASSERT_FALSE(transfers.empty());
      const auto problem = SchedulingProblem::create(transfers, c.tiles);
      for (const RepairScope scope : {RepairScope::Broader, RepairScope::Local}) {
        auto incumbent = simulated_incumbent(problem, test::index_order(transfers.size()));
        for (int round = 0; round < 3; ++round) {
          SCOPED_TRACE(std::string(to_string(c.family)) + " seed " + std::to_string(seed) +
                       (scope == RepairScope::Local ? " local" : " broader") + " round " +
                       std::to_string(round));
          const auto proposal = propose(problem, incumbent, scope);
          if (!proposal)
            break;
          ++checked;
          if (*proposal == incumbent.order)
            break;
          ++changed;
          ASSERT_EQ(topological_permutation_fault(problem, *proposal), "");
          incumbent = simulated_incumbent(problem, *proposal);
        }
      }
    }
  }
  EXPECT_GT(checked, 0u);
  EXPECT_GT(changed, checked / 2);
}

TEST(CriticalNeighborhoodOrder, TheSamePhaseGivesTheSameProposal) {
  const auto transfers = test::generated_phase(snapshot_gen::Family::Chain, 32, 500, 7);
  const auto problem = SchedulingProblem::create(transfers, 32);
  const auto incumbent = simulated_incumbent(problem, test::index_order(transfers.size()));
  for (const RepairScope scope : {RepairScope::Broader, RepairScope::Local}) {
    const auto first = propose(problem, incumbent, scope);
    ASSERT_TRUE(first.has_value());
    EXPECT_NE(*first, incumbent.order);
    for (int run = 0; run < 3; ++run)
      EXPECT_EQ(propose(problem, incumbent, scope), first);
  }
}

} // namespace
} // namespace vexa_codegen::exchange::order
