#include "codegen/exchange/improve/order/matching_wave_order.hpp"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/improve/order/ready_matching.hpp"
#include "codegen/exchange/testing/order_checks.hpp"
#include "codegen/exchange/testing/sample_phases.hpp"
#include "codegen/exchange/testing/transfers.hpp"

namespace vexa_codegen::exchange::order {
namespace {

using test::pending_transfer;

// Point-to-point transfers from the (source, destination) pairs, each on its
// own addresses, so they are independent.
std::vector<PendingTransfer>
independent(const std::vector<std::pair<std::uint16_t, std::uint16_t>> &pairs) {
  std::vector<PendingTransfer> transfers;
  for (std::uint32_t i = 0; i < pairs.size(); ++i)
    transfers.push_back(pending_transfer({.source = pairs[i].first,
                                          .source_addresses = {0x100 * (i + 1)},
                                          .destinations = {{pairs[i].second, 0x100 * (i + 1)}},
                                          .words = 4}));
  return transfers;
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
    const auto order =
        point_to_point_matching_wave_order(problem, test::index_order(c.transfers.size()));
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
  EXPECT_EQ(point_to_point_matching_wave_order(problem, test::index_order(3)),
            (std::vector<std::uint32_t>{1, 2, 0}));
}

// The wave loop as plainly as it can be written: every wave rebuilds the
// heads from all ready transfers. The order keeps its heads up to date
// instead; both must give the same waves.
std::optional<std::vector<std::uint32_t>>
reference_waves(const SchedulingProblem &problem, std::span<const std::uint32_t> incumbent) {
  const auto transfers = problem.transfers;
  const std::size_t n = transfers.size();
  std::vector<std::uint64_t> rank(n), pending(n);
  for (std::uint64_t i = 0; i < n; ++i)
    rank[incumbent[i]] = i;
  std::vector<std::map<std::uint16_t, std::set<std::pair<std::uint64_t, std::uint32_t>>>> ready(
      problem.tile_count);
  const auto make_ready = [&](std::uint32_t t) {
    ready[transfers[t].source][transfers[t].destinations[0].tile].insert({rank[t], t});
  };
  for (std::uint32_t t = 0; t < n; ++t)
    if ((pending[t] = problem.predecessors[t].size()) == 0)
      make_ready(t);
  std::vector<std::uint32_t> order;
  while (order.size() < n) {
    std::vector<std::vector<std::uint32_t>> heads(problem.tile_count);
    std::vector<std::uint16_t> senders;
    for (std::uint16_t tile = 0; tile < problem.tile_count; ++tile) {
      for (const auto &[destination, queue] : ready[tile])
        heads[tile].push_back(queue.begin()->second);
      std::ranges::sort(heads[tile], {}, [&](std::uint32_t t) { return rank[t]; });
      if (!heads[tile].empty())
        senders.push_back(tile);
    }
    std::ranges::stable_sort(senders, {}, [&](std::uint16_t u) { return rank[heads[u][0]]; });
    ReadyMatching matching(problem.tile_count);
    maximum_ready_matching(senders, transfers, heads, matching);
    std::vector<std::uint32_t> wave;
    for (const auto &match : matching.sender_match)
      if (match)
        wave.push_back(*match);
    if (wave.empty())
      return std::nullopt;
    std::ranges::sort(wave, {}, [&](std::uint32_t t) { return rank[t]; });
    for (const std::uint32_t t : wave) {
      auto &by_destination = ready[transfers[t].source];
      const auto entry = by_destination.find(transfers[t].destinations[0].tile);
      entry->second.erase({rank[t], t});
      if (entry->second.empty())
        by_destination.erase(entry);
      order.push_back(t);
      for (const std::uint32_t s : problem.successors[t])
        if (--pending[s] == 0)
          make_ready(s);
    }
  }
  return order;
}

TEST(MatchingWaveOrder, MatchesTheWaveLoopThatRebuildsItsHeadsEveryWave) {
  using snapshot_gen::Family;
  std::mt19937 random(5);
  std::size_t compared = 0;
  for (const Family family : {Family::Chain, Family::AllToAll, Family::Halo, Family::Mixed}) {
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(std::string(snapshot_gen::to_string(family)) + " seed " + std::to_string(seed));
      auto transfers = test::generated_phase(family, 40, 400, seed);
      // Keep each transfer's first destination: a phase of the same shape
      // that qualifies more often.
      for (auto &t : transfers)
        t.destinations.resize(1);
      const auto problem = SchedulingProblem::create(transfers, 40);
      // Random ranks: they need not be topological, they only break ties.
      auto incumbent = test::index_order(transfers.size());
      std::ranges::shuffle(incumbent, random);
      const auto expected = reference_waves(problem, incumbent);
      const auto order = point_to_point_matching_wave_order(problem, incumbent);
      if (!order)
        continue;
      ++compared;
      EXPECT_EQ(order, expected);
    }
  }
  EXPECT_GE(compared, 8u);
}

TEST(MatchingWaveOrder, IsATopologicalPermutationOfGeneratedChains) {
  std::size_t produced = 0;
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    const auto transfers = test::generated_phase(snapshot_gen::Family::Chain, 48, 300, seed);
    const auto problem = SchedulingProblem::create(transfers, 48);
    // Reversed index order is not topological, yet ranks only break ties.
    auto incumbent = test::index_order(transfers.size());
    std::ranges::reverse(incumbent);
    for (const auto &ranks : {test::index_order(transfers.size()), incumbent}) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      const auto order = point_to_point_matching_wave_order(problem, ranks);
      if (!order)
        continue;
      ++produced;
      EXPECT_EQ(test::topological_permutation_fault(problem, *order), "");
    }
  }
  EXPECT_GT(produced, 0u);
}

} // namespace
} // namespace vexa_codegen::exchange::order
