// A lower bound from transfers that conflict across tiles: transfers that
// share a sender, share receivers, or read what another writes must pass one
// another in some order, with the fabric's latency differences between them.
// The tile-side and memory-element bounds see each tile alone; this one sees
// a whole group of transfers strung out across all the tiles they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/transfer_profile.hpp"

namespace vexa_codegen::exchange {

// The most members the assignment bound takes. Its Hungarian solve costs k^3
// steps: 256 members are about 1.7e7 steps, around 20 ms, which stays small
// next to placing a phase with that many conflicting transfers.
inline constexpr std::size_t conflict_bound_member_limit = 256;

// The larger of the clique and assignment bounds over the greedy conflict
// sets; 0 without transfers. `profiles` and `earliest` (the earliest offsets)
// are in index order.
std::uint64_t conflict_lower_bound(const SchedulingProblem &problem,
                                   std::span<const TransferProfile> profiles,
                                   std::span<const std::uint64_t> earliest);

} // namespace vexa_codegen::exchange
