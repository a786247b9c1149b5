// The transfers the conflict bounds look at, chosen greedily: start from all
// transfers and drop, one at a time, the member that conflicts with the
// fewest other members, until what is left conflicts pairwise. Members that
// many others conflict with are the ones a schedule must string out one
// after another. Taken by first sent item, a pair conflicts when each order
// separates it by a positive step; taken by placement, when it shares a
// receiver, the one relation that follows placement order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codegen/exchange/bounds/pairwise_separation.hpp"
#include "codegen/exchange/bounds/separation_profile.hpp"

namespace vexa_codegen::exchange {

// Transfer indices, ascending.
struct ConflictSets {
  // The first set along the dropping with at most the member limit in which
  // every member conflicts with at least half of the others: dense where
  // nearly all pairs conflict, the assignment bound's members. A sparser set
  // would spend the assignment's cubic cost on pairs that separate nothing.
  // By placement a pair without a shared receiver has no separation at all,
  // so there it is the clique.
  std::vector<std::uint32_t> dense;
  // The last set, a subset of `dense`: every pair conflicts both ways.
  std::vector<std::uint32_t> clique;

  friend bool operator==(const ConflictSets &, const ConflictSets &) = default;
};

// `profiles` in index order; the member limit is at least 1. Ties among the members to drop go to
// fewer items, then to the larger index: the longer transfers weigh more in every conflict bound.
// Both sets are empty without transfers.
ConflictSets greedy_conflict_sets(MemberOrder order, std::span<const SeparationProfile> profiles,
                                  std::size_t member_limit);

} // namespace vexa_codegen::exchange
