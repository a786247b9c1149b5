#include "codegen/exchange/order/critical_neighborhood.hpp"

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/order/order_test_support.hpp"
#include "runtime/log_sink.hpp"

namespace vexa_codegen::exchange::order {
namespace {

using testing::simulated_incumbent;
using testing::topological_permutation_fault;
using testing::word_transfer;
using Order = std::vector<std::uint32_t>;

std::optional<Order> propose(const SchedulingProblem &problem,
                             const testing::SimulatedIncumbent &incumbent, bool local) {
  return critical_neighborhood_order(problem, incumbent.order, incumbent.placements, local);
}

TEST(CriticalNeighborhoodOrder, PhasesOfOneTransferOrNoneKeepTheirOrder) {
  const std::vector<PendingTransfer> none;
  const std::vector<PendingTransfer> one = {word_transfer(0, 0x100, {{1, 0x100}}, 4)};
  for (const bool local : {false, true}) {
    const auto empty = SchedulingProblem::create(none, 2);
    EXPECT_EQ(critical_neighborhood_order(empty, Order{}, {}, local), Order{});
    const auto single = SchedulingProblem::create(one, 2);
    EXPECT_EQ(propose(single, simulated_incumbent(single, {0}), local), Order{0});
  }
}

TEST(CriticalNeighborhoodOrder, AnIsolatedCriticalTransferKeepsTheIncumbentOrder) {
  // 0 finishes last on tiles nothing else uses, so only it is marked; the
  // incumbent's unusual order comes back as it is.
  const std::vector<PendingTransfer> transfers = {word_transfer(0, 0x100, {{1, 0x100}}, 64),
                                                  word_transfer(2, 0x100, {{3, 0x100}}, 4),
                                                  word_transfer(2, 0x200, {{3, 0x200}}, 4)};
  const auto problem = SchedulingProblem::create(transfers, 4);
  const auto incumbent = simulated_incumbent(problem, {2, 1, 0});
  for (const bool local : {false, true})
    EXPECT_EQ(propose(problem, incumbent, local), (Order{2, 1, 0}));
}

// Tile 0 sends 10 words to tile 1 (0), then 10 words to tile 2 (1); tile 3
// sends 2 words to tile 1 (2) and tile 4 one word to tile 5 (3). The critical
// chain is 1 <- 0, widened on tile 1 to 2. Buckets are two positions wide.
// Broader repair lets 3, ready at cycle 0, overtake 1, which waits for tile
// 0; local repair keeps 1 in the first bucket ahead of it.
TEST(CriticalNeighborhoodOrder, BroaderRepairFollowsReadyCyclesLocalRepairBuckets) {
  const std::vector<PendingTransfer> transfers = {
      word_transfer(0, 0x0, {{1, 0x100}}, 10), word_transfer(0, 0x40, {{2, 0x100}}, 10),
      word_transfer(3, 0x0, {{1, 0x200}}, 2), word_transfer(4, 0x0, {{5, 0x0}}, 1)};
  const auto problem = SchedulingProblem::create(transfers, 6);
  const auto incumbent = simulated_incumbent(problem, {0, 1, 2, 3});
  EXPECT_EQ(propose(problem, incumbent, false), (Order{0, 3, 1, 2}));
  EXPECT_EQ(propose(problem, incumbent, true), (Order{0, 1, 3, 2}));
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
        word_transfer(0, 0x40 * t, {{static_cast<std::uint16_t>(t + 1), 0x100}}, 1 + t % 7));
  return transfers;
}

TEST(CriticalNeighborhoodOrder, BroaderRepairGivesUpAtItsBudgetLocalRepairCompletes) {
  const auto transfers = one_sender_fan_out();
  const auto problem = SchedulingProblem::create(transfers, 1472);
  const auto incumbent = simulated_incumbent(problem, testing::index_order(transfers.size()));
  EXPECT_EQ(propose(problem, incumbent, false), std::nullopt);
  const auto local = propose(problem, incumbent, true);
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(topological_permutation_fault(problem, *local), "");
}

// Runs both searches on the fan-out phase in a child process whose log sink
// writes the order searches' debug events to a pipe; returns the lines. The
// child keeps the process-wide sink away from every other test.
std::string order_events_of_fan_out() {
  int ends[2];
  if (pipe(ends) != 0)
    return "pipe failed";
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    std::FILE *out = fdopen(ends[1], "w");
    auto filter = vexa_runtime::LogFilter::parse("vexa_codegen::exchange::order=debug");
    vexa_runtime::install_log_sink(
        std::make_unique<vexa_runtime::LogSink>(*filter, vexa_runtime::LogFormat::Text, out));
    const auto transfers = one_sender_fan_out();
    const auto problem = SchedulingProblem::create(transfers, 1472);
    const auto incumbent = simulated_incumbent(problem, testing::index_order(transfers.size()));
    (void)propose(problem, incumbent, false);
    (void)propose(problem, incumbent, true);
    std::fflush(out);
    _exit(0);
  }
  close(ends[1]);
  std::string lines;
  char buffer[4096];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
    lines.append(buffer, static_cast<std::size_t>(got));
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return lines;
}

TEST(CriticalNeighborhoodOrder, BudgetAndFinishEventsCarryTheirFields) {
  const std::string lines = order_events_of_fan_out();
  // The budget is max(65,536, 8 * 600) pops; the pop past it ends the search.
  // Local mode counts stale pops too, so its visits exceed the 600
  // placements.
  const std::regex expected(
      "[^\n]*DEBUG vexa_codegen::exchange::order: broader exchange repair reached its "
      "queue-work budget transfers=600 visits=65537\n"
      "[^\n]*DEBUG vexa_codegen::exchange::order: finished exchange repair ordering "
      "transfers=600 visits=([0-9]+) local=true\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines, match, expected)) << lines;
  EXPECT_GT(std::stoull(match[1].str()), 600u);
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
      const auto transfers = testing::generated_phase(c.family, c.tiles, c.transfers, seed);
      ASSERT_FALSE(transfers.empty());
      const auto problem = SchedulingProblem::create(transfers, c.tiles);
      for (const bool local : {false, true}) {
        auto incumbent = simulated_incumbent(problem, testing::index_order(transfers.size()));
        for (int round = 0; round < 3; ++round) {
          SCOPED_TRACE(std::string(to_string(c.family)) + " seed " + std::to_string(seed) +
                       (local ? " local" : " broader") + " round " + std::to_string(round));
          const auto proposal = propose(problem, incumbent, local);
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
  const auto transfers = testing::generated_phase(snapshot_gen::Family::Chain, 32, 500, 7);
  const auto problem = SchedulingProblem::create(transfers, 32);
  const auto incumbent = simulated_incumbent(problem, testing::index_order(transfers.size()));
  for (const bool local : {false, true}) {
    const auto first = propose(problem, incumbent, local);
    ASSERT_TRUE(first.has_value());
    EXPECT_NE(*first, incumbent.order);
    for (int run = 0; run < 3; ++run)
      EXPECT_EQ(propose(problem, incumbent, local), first);
  }
}

} // namespace
} // namespace vexa_codegen::exchange::order
