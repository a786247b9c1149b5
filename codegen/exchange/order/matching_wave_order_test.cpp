#include "codegen/exchange/order/matching_wave_order.hpp"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/order/order_test_support.hpp"

namespace vexa_codegen::exchange::order {
namespace {

using testing::transfer;

// Point-to-point transfers from the (source, destination) pairs, each on its
// own addresses, so they are independent.
std::vector<PendingTransfer>
independent(const std::vector<std::pair<std::uint16_t, std::uint16_t>> &pairs) {
  std::vector<PendingTransfer> transfers;
  for (std::uint32_t i = 0; i < pairs.size(); ++i)
    transfers.push_back(
        transfer(pairs[i].first, 0x100 * (i + 1), {{pairs[i].second, 0x100 * (i + 1)}}, 4));
  return transfers;
}

std::vector<std::uint32_t> index_order(std::size_t n) {
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  return order;
}

TEST(MatchingWaveOrder, QualifiesOnlyBalancedPointToPointPhases) {
  using Pairs = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
  struct Case {
    const char *name;
    std::vector<PendingTransfer> transfers;
    bool qualifies;
  };
  // 4 senders to tile 20 and 4 to distinct tiles: S = 8, R = 5, W = 2, D = 4.
  const Pairs balanced{{0, 20}, {1, 20}, {2, 20}, {3, 20}, {4, 21}, {5, 22}, {6, 23}, {7, 24}};
  // 5 to tile 20: S = 8, R = 4, W = 2, D = 5 > 4.
  const Pairs crowded{{0, 20}, {1, 20}, {2, 20}, {3, 20}, {4, 20}, {5, 22}, {6, 23}, {7, 24}};
  auto with_multicast = independent({{0, 1}, {2, 3}});
  with_multicast[1].destinations.push_back({4, 0x800});
  const std::vector<Case> cases{
      {"no transfers", {}, false},
      {"a single transfer", independent({{0, 1}}), false},
      {"busiest tile at twice the share", independent(balanced), true},
      {"busiest tile above twice the share", independent(crowded), false},
      {"any multicast", with_multicast, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto problem = SchedulingProblem::create(c.transfers, 32);
    const auto order = point_to_point_matching_wave_order(problem, index_order(c.transfers.size()));
    EXPECT_EQ(order.has_value(), c.qualifies);
  }
}

TEST(MatchingWaveOrder, OffersOnlyTheEarliestTransferPerDestination) {
  // Tile 0 sends three transfers to tile 1: one per wave, in incumbent
  // order, while tile 2's single transfer joins the first wave.
  const auto transfers = independent({{0, 1}, {0, 1}, {0, 1}, {2, 3}});
  const auto problem = SchedulingProblem::create(transfers, 8);
  EXPECT_EQ(point_to_point_matching_wave_order(problem, std::vector<std::uint32_t>{2, 0, 3, 1}),
            (std::vector<std::uint32_t>{2, 3, 0, 1}));
}

TEST(MatchingWaveOrder, EachWaveIsAMaximumMatching) {
  // Tile 0 offers 0->1 and 0->2, tile 3 offers 3->1. Taking 0->1 first would
  // leave 3 idle; the augmenting path moves tile 0 to tile 2 so both send in
  // the first wave (ordered by incumbent rank), and 0->1 follows alone.
  const auto transfers = independent({{0, 1}, {3, 1}, {0, 2}});
  const auto problem = SchedulingProblem::create(transfers, 8);
  EXPECT_EQ(point_to_point_matching_wave_order(problem, index_order(3)),
            (std::vector<std::uint32_t>{1, 2, 0}));
}

TEST(MatchingWaveOrder, IsATopologicalPermutationOfGeneratedChains) {
  std::size_t produced = 0;
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    const auto transfers = testing::generated_phase(snapshot_gen::Family::Chain, 48, 300, seed);
    const auto problem = SchedulingProblem::create(transfers, 48);
    // Reversed index order is not topological, yet ranks only break ties.
    auto incumbent = index_order(transfers.size());
    std::ranges::reverse(incumbent);
    for (const auto &ranks : {index_order(transfers.size()), incumbent}) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      const auto order = point_to_point_matching_wave_order(problem, ranks);
      if (!order)
        continue;
      ++produced;
      EXPECT_EQ(testing::topological_fault(problem, *order), "");
    }
  }
  EXPECT_GT(produced, 0u);
}

} // namespace
} // namespace vexa_codegen::exchange::order
