// A lower bound on the horizon of any schedule of a phase, tighter than the
// endpoint-work bound: it adds to each resource's work the cycles no
// placement can avoid before the first and after the last payload on it, the
// turnaround between reading and writing one memory element, the chains of
// dependent transfers, and the transfers that conflict across tiles and must
// pass one another one at a time.
#pragma once

#include <cstdint>
#include <span>

#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/transfer_profile.hpp"

namespace vexa_codegen::exchange {

// At least `endpoint_work_lower_bound`; `profiles` are the transfers'
// profiles in index order. Clamped to 32 bits.
std::uint32_t tight_lower_bound(const SchedulingProblem &problem,
                                std::span<const TransferProfile> profiles);

} // namespace vexa_codegen::exchange
