#include "codegen/exchange/bounds/conflict_sets.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace vexa_codegen::exchange {
namespace {

SeparationProfile profile(std::uint16_t source, std::int64_t items,
                          std::vector<std::uint16_t> receivers) {
  SeparationProfile result{.head = 0,
                           .items = items,
                           .rest = items,
                           .read_hold = items,
                           .source = source,
                           .source_elements = {},
                           .receives = {}};
  for (const std::uint16_t tile : receivers)
    result.receives.push_back(
        {.tile = tile, .latency = 10, .window_end = 20 + items, .elements = {}});
  return result;
}

using Members = std::vector<std::uint32_t>;

// Transfers 0-3 share sender 0; 4 shares receiver 9 with 1, and 5 receiver
// 7 with 2; 6 shares nothing. By first sent item the sender's four conflict
// pairwise and 4 and 5 with one of them each; by placement only the pairs
// with a shared receiver conflict, and of those two the one with more items
// stays. Before the clique no set has every member conflict with half of
// the others.
TEST(GreedyConflictSets, DropsTheLeastConflictingUntilAllPairsConflict) {
  const std::vector<SeparationProfile> profiles{
      profile(0, 5, {}),  profile(0, 6, {9}), profile(0, 7, {7}), profile(0, 8, {}),
      profile(1, 9, {9}), profile(2, 9, {7}), profile(3, 9, {8}),
  };
  EXPECT_EQ(greedy_conflict_sets(MemberOrder::FirstSentItem, profiles, 100),
            (ConflictSets{.dense = {0, 1, 2, 3}, .clique = {0, 1, 2, 3}}));
  EXPECT_EQ(greedy_conflict_sets(MemberOrder::Placement, profiles, 100),
            (ConflictSets{.dense = {2, 5}, .clique = {2, 5}}));
  // Within the limit of 3, ties among the sender's four drop the fewest
  // items first.
  EXPECT_EQ(greedy_conflict_sets(MemberOrder::FirstSentItem, profiles, 3),
            (ConflictSets{.dense = {1, 2, 3}, .clique = {1, 2, 3}}));
  EXPECT_EQ(greedy_conflict_sets(MemberOrder::FirstSentItem, {}, 3), ConflictSets{});
}

} // namespace
} // namespace vexa_codegen::exchange
