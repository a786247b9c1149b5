// A bound from transfers that pairwise conflict both ways: no two of them
// share a first sent item cycle, so every schedule strings them out one after
// another in the order of their first sent items.
#pragma once

#include <cstdint>
#include <span>

#include "codegen/exchange/bounds/pairwise_separation.hpp"
#include "codegen/exchange/bounds/separation_profile.hpp"

namespace vexa_codegen::exchange {

// The least head among `members` + the sum over members of each member's
// least separation to any other member, less the largest of those + the least
// rest; 0 without members. `profiles` in index order.
std::int64_t conflict_clique_bound(MemberOrder order, std::span<const SeparationProfile> profiles,
                                   std::span<const std::uint32_t> members);

} // namespace vexa_codegen::exchange
