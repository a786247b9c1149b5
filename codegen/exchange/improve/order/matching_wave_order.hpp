// Matching waves: an alternative order for phases made only of point-to-point
// transfers. The order is a sequence of waves, each a maximum matching between
// sending and receiving tiles over the transfers currently ready, so that
// every wave could run with each tile sending at most one transfer and
// receiving at most one. The improvement loop tries it once per phase.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codegen/exchange/problem/scheduling_problem.hpp"

namespace vexa_codegen::exchange::order {

// The matching wave order, with ties broken by each transfer's position in
// `incumbent_order` (a permutation of the transfers). Absent when the phase
// has fewer than two transfers, has a multicast, is too unbalanced between
// its busiest tile and its sender and receiver counts, or when a wave comes
// out empty before every transfer is emitted.
std::optional<std::vector<std::uint32_t>>
point_to_point_matching_wave_order(const SchedulingProblem &problem,
                                   std::span<const std::uint32_t> incumbent_order);

} // namespace vexa_codegen::exchange::order
