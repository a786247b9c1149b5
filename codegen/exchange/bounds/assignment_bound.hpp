// A bound from any set of transfers, strongest where nearly all pairs
// conflict: in every schedule the phase lasts at least the head of the member
// whose item goes first, plus the least separations between consecutive
// members in the order of their first sent items, plus the rest of the last.
// Minimising that over all orders is a shortest Hamiltonian path; closing the
// path through a dummy node and relaxing it to an assignment (every node one
// successor and one predecessor) gives a bound in O(k^3) for k members.
#pragma once

#include <cstdint>
#include <span>

#include "codegen/exchange/bounds/min_cost_assignment.hpp"
#include "codegen/exchange/bounds/pairwise_separation.hpp"
#include "codegen/exchange/bounds/separation_profile.hpp"

namespace vexa_codegen::exchange {

// The path costs over `members` with the dummy node first: from the dummy to
// a member its head, from a member to the dummy its rest, from a to b their
// least separation of a then b (0 for pairs without a relation); nothing may
// follow itself. `profiles` in index order.
CostMatrix assignment_costs(MemberOrder order, std::span<const SeparationProfile> profiles,
                            std::span<const std::uint32_t> members);

// The cost of the path through `members` in the order given: the head of
// the first, the separations along it, the rest of the last. It is at least
// the assignment bound, so a path no longer than a bound already known shows
// that the assignment cannot raise it.
std::int64_t path_cost(MemberOrder order, std::span<const SeparationProfile> profiles,
                       std::span<const std::uint32_t> path);

// The least assignment of `assignment_costs`; 0 without members.
std::int64_t assignment_bound(MemberOrder order, std::span<const SeparationProfile> profiles,
                              std::span<const std::uint32_t> members);

} // namespace vexa_codegen::exchange
