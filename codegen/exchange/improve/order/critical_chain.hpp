// The region of a phase that the repair search favours: the incumbent
// schedule's critical chain (the transfer that finishes last and the chain of
// transfers whose endpoints bound each start), widened on every tile to the
// transfers placed close to a chain member in that tile's sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"

namespace vexa_codegen::exchange::order {

// Per transfer, whether it is on the critical chain: the placed transfer with
// the greatest finish (the greatest index among equal finishes), then its
// binding predecessors back until a transfer has none, has no placement, or
// is on the chain already.
std::vector<bool> critical_marks(std::size_t transfer_count,
                                 std::span<const std::optional<TransferPlacement>> placements);

// The critical marks widened: on every tile whose incumbent sequence (the
// transfers that use it as source, partner or destination, in incumbent
// order) has k entries, every transfer within isqrt(k) places of a critical
// one is marked too.
std::vector<bool> neighborhood_marks(const SchedulingProblem &problem,
                                     std::span<const std::uint32_t> incumbent,
                                     const std::vector<bool> &critical);

} // namespace vexa_codegen::exchange::order
