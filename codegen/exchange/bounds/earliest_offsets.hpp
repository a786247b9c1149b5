// The earliest offset each transfer of a phase can be placed at: a transfer
// starts no earlier than the finish of each predecessor, so no earlier than
// the longest chain of relative finishes that leads to it. Lower bounds count
// a transfer's unavoidable work from there instead of from cycle 0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/transfer_profile.hpp"

namespace vexa_codegen::exchange {

// One earliest offset per transfer, in index order; `profiles` are the
// transfers' profiles in index order. Saturates rather than wraps.
std::vector<std::uint64_t> earliest_offsets(const SchedulingProblem &problem,
                                            std::span<const TransferProfile> profiles);

} // namespace vexa_codegen::exchange
