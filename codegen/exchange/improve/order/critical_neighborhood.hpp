// The critical neighborhood order: a proposal for a new placement order of one
// phase, built by replaying a list-scheduling simulation over a cheap timing
// model (each tile sends one item and receives one item per cycle) in which
// the transfers around the incumbent schedule's critical chain are favoured
// and every other transfer keeps roughly its incumbent position. Nothing is
// placed on the real timeline; the improvement loop materialises the proposal
// and keeps it only when the horizon shrinks.
//
// Broader repair (`RepairScope::Broader`) lets the simulated ready cycle dominate, so
// transfers may move far, and gives up once the repair queue has been popped
// more than max(65,536, 8 n) times. Local repair (`RepairScope::Local`) lets the
// incumbent position bucket (about sqrt(n) wide) dominate and always finishes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codegen/exchange/improve/order/repair_ready.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"

namespace vexa_codegen::exchange::order {

// A permutation of the transfer indices in which every transfer follows its
// predecessors, or a copy of the incumbent's order when there is nothing to
// repair (n <= 1, fewer than two transfers near the critical chain, a
// simulated cycle beyond 32 bits). Absent only in broader scope, when the
// queue-work budget runs out.
std::optional<std::vector<std::uint32_t>>
critical_neighborhood_order(const SchedulingProblem &problem, const MaterializedSchedule &incumbent,
                            RepairScope scope);

// The same search given the incumbent's placement order and per-transfer
// placements directly, for callers that hold them without a schedule.
std::optional<std::vector<std::uint32_t>> critical_neighborhood_order(
    const SchedulingProblem &problem, std::span<const std::uint32_t> incumbent_order,
    std::span<const std::optional<TransferPlacement>> incumbent_placements, RepairScope scope);

} // namespace vexa_codegen::exchange::order
