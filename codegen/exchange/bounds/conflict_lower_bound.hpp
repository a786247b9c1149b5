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
// steps: 512 members are about 1.3e8 steps, around 0.15 s. Only a phase with
// hundreds of transfers that nearly all share receivers or a sender gets
// there, and placing such a phase costs far more.
inline constexpr std::size_t conflict_bound_member_limit = 512;

// The largest of `known` (a bound found otherwise) and the clique and
// assignment bounds over the greedy conflict sets; `known` lets the costly
// assignment be skipped where it cannot exceed what is known. `profiles` and
// `earliest` (the earliest offsets) are in index order.
std::uint64_t conflict_lower_bound(const SchedulingProblem &problem,
                                   std::span<const TransferProfile> profiles,
                                   std::span<const std::uint64_t> earliest, std::uint64_t known);

} // namespace vexa_codegen::exchange
