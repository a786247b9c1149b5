/*
 * Checks the assignment and conflict clique bounds against brute force and against one pair worked
 * by hand. Random profiles over four tiles feed members_for, which picks the members for each
 * order; shortest_path tries every order of those members, and both bounds must come out no larger
 * than its least cost. The second test reads single cost matrix entries, the two path costs, and
 * the bound values for two transfers of one sender, plus the single-member and empty cases.
 */
#include "codegen/exchange/bounds/assignment_bound.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/bounds/conflict_clique_bound.hpp"
#include "workload/random.hpp"

namespace vexa_codegen::exchange {
namespace {

constexpr MemberOrder orders[] = {MemberOrder::FirstSentItem, MemberOrder::Placement};

const char *name_of(MemberOrder order) {
  return order == MemberOrder::Placement ? "placement" : "first sent item";
}

// The least over every order of the members of head(first) + the
// separations along the order + rest(last): what the relaxations bound.
std::int64_t shortest_path(MemberOrder order, std::span<const SeparationProfile> profiles,
                           std::vector<std::uint32_t> members) {
  // Starting at the maximum lets the first order always replace it. Members arrive ascending from
  // members_for, so next_permutation walks every order before it returns false.
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  do {
    // The list is never empty, because members_for always keeps transfer 0, so front and back are
    // safe to read.
    std::int64_t cost = profiles[members.front()].head + profiles[members.back()].rest;
    for (std::size_t i = 0; i + 1 < members.size(); ++i)
      cost += least_separation(order, profiles[members[i]], profiles[members[i + 1]])
                  .value_or(PairSeparation{})
                  .a_then_b;
    best = std::min(best, cost);
  } while (std::next_permutation(members.begin(), members.end()));
  return best;
}

// Small transfers over four tiles: shared senders, receivers with spread
// latencies, and reads and writes of two elements.
std::vector<SeparationProfile> random_profiles(snapshot_gen::Random &random, std::size_t count) {
  const hazards::ExchangeMemoryElement elements[] = {{.region = 0, .element = 0},
                                                     {.region = 0, .element = 1}};
  std::vector<SeparationProfile> profiles;
  for (std::size_t t = 0; t < count; ++t) {
    const auto items = static_cast<std::int64_t>(random.between(1, 30));
    // rest and read_hold are drawn never below items, so a transfer's tail always covers its own
    // items.
    SeparationProfile profile{.head = static_cast<std::int64_t>(random.below(20)),
                              .items = items,
                              .rest = items + static_cast<std::int64_t>(random.below(10)),
                              .read_hold = items + static_cast<std::int64_t>(random.below(6)),
                              .source = static_cast<std::uint16_t>(random.below(4)),
                              .source_elements = {elements[random.below(2)]},
                              .receives = {}};
    for (std::uint16_t tile = 0; tile < 4; ++tile)
      if (tile != profile.source && random.percent(60)) {
        // Subtracting 10 lets latencies go negative, down to -10, so differences between receivers
        // can have either sign.
        const auto latency = static_cast<std::int64_t>(random.below(40)) - 10;
        profile.receives.push_back(
            {.tile = tile,
             .latency = latency,
             .window_end = latency + items + static_cast<std::int64_t>(random.below(8)),
             .elements = {elements[random.below(2)]}});
      }
    profiles.push_back(std::move(profile));
  }
  return profiles;
}

// Placement-order members must all share receivers; keep the ones that do
// with the first.
std::vector<std::uint32_t> members_for(MemberOrder order,
                                       std::span<const SeparationProfile> profiles) {
  // Transfer 0 is kept unconditionally. By first sent item every transfer joins; by placement a
  // transfer joins only if it has a separation with every member already kept.
  std::vector<std::uint32_t> members{0};
  for (std::uint32_t t = 1; t < profiles.size(); ++t)
    if (order == MemberOrder::FirstSentItem || std::ranges::all_of(members, [&](std::uint32_t m) {
          return least_separation(order, profiles[m], profiles[t]).has_value();
        }))
      members.push_back(t);
  return members;
}

TEST(AssignmentBound, NeverExceedsTheShortestPathOnTinyInstances) {
  snapshot_gen::Random random(2024);
  for (int instance = 0; instance < 300; ++instance) {
    // Few transfers per instance keep the factorial enumeration in shortest_path cheap.
    const auto profiles = random_profiles(random, 1 + random.below(6));
    for (const MemberOrder order : orders) {
      const auto members = members_for(order, profiles);
      const std::int64_t path = shortest_path(order, profiles, members);
      SCOPED_TRACE(std::string(name_of(order)) + " instance " + std::to_string(instance));
      // Both relaxations must stay at or below the exact least path cost.
      EXPECT_LE(assignment_bound(order, profiles, members), path);
      EXPECT_LE(conflict_clique_bound(order, profiles, members), path);
    }
  }
}

// Two transfers of one sender: 10 and 4 items, heads 3 and 0, rests 12 and
// 5. The tour dummy -> b -> a -> dummy costs 0 + 4 + 12 = 16, the other
// 3 + 10 + 5 = 18; and the clique bound takes the least head, both
// separations less the larger, and the least rest: 0 + 14 - 10 + 5.
TEST(AssignmentBound, ClosesThePathThroughTheDummyNode) {
  std::vector<SeparationProfile> profiles(2);
  profiles[0] = {.head = 3,
                 .items = 10,
                 .rest = 12,
                 .read_hold = 10,
                 .source = 0,
                 .source_elements = {},
                 .receives = {}};
  profiles[1] = {.head = 0,
                 .items = 4,
                 .rest = 5,
                 .read_hold = 4,
                 .source = 0,
                 .source_elements = {},
                 .receives = {}};
  const std::vector<std::uint32_t> members{0, 1};
  const CostMatrix costs = assignment_costs(MemberOrder::FirstSentItem, profiles, members);
  // Row and column 0 belong to the dummy. Entry (0,1) is transfer 0's head, 3, and (2,0) is
  // transfer 1's rest, 5. Because both transfers share one sender, each off-diagonal entry is the
  // earlier transfer's items: 10 from 0 to 1 and 4 from 1 to 0.
  EXPECT_EQ(costs.at(0, 1), 3);
  EXPECT_EQ(costs.at(2, 0), 5);
  EXPECT_EQ(costs.at(1, 2), 10);
  EXPECT_EQ(costs.at(2, 1), 4);
  EXPECT_EQ(costs.at(0, 0), CostMatrix::unusable);
  EXPECT_EQ(path_cost(MemberOrder::FirstSentItem, profiles, members), 18);
  EXPECT_EQ(path_cost(MemberOrder::FirstSentItem, profiles, std::vector<std::uint32_t>{1, 0}), 16);
  EXPECT_EQ(assignment_bound(MemberOrder::FirstSentItem, profiles, members), 16);
  EXPECT_EQ(conflict_clique_bound(MemberOrder::FirstSentItem, profiles, members), 9);
  // One member leaves only the tour dummy -> 1 -> dummy, which costs head 0 + rest 5 = 5.
  EXPECT_EQ(assignment_bound(MemberOrder::FirstSentItem, profiles, std::vector<std::uint32_t>{1}),
            5);
  // Both bounds return 0 early on an empty member list, before any cost matrix or minimum is
  // built.
  EXPECT_EQ(assignment_bound(MemberOrder::FirstSentItem, profiles, {}), 0);
  EXPECT_EQ(conflict_clique_bound(MemberOrder::FirstSentItem, profiles, {}), 0);
}

} // namespace
} // namespace vexa_codegen::exchange
