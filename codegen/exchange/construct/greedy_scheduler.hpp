// The scheduler's first placement of a phase: a greedy list schedule that
// repeatedly places, among the transfers whose predecessors are all placed,
// the one that can start earliest, ties broken by the priority's endpoint
// pressure. The materialized schedule chooses each transfer's exact offset.
#pragma once

#include "codegen/exchange/construct/greedy_priority.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/phase_context.hpp"
#include "codegen/exchange/schedule/incremental_validation.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"

namespace vexa_codegen::exchange {

// The greedy schedule, checked to encode. Placed first without proving each
// placement encodable; when the finished programs then fail only on SENDPICP
// alignment, the phase is placed once more with every placement proven, and
// that result is returned as it is.
LoweringResult<MaterializedSchedule>
materialize_greedy_schedule_with_priority(const PhaseContext &phase, GreedyPriority priority);

// The greedy loop alone, its programs not finished.
LoweringResult<MaterializedSchedule>
materialize_greedy_schedule_impl(const PhaseContext &phase, IncrementalValidation validation,
                                 GreedyPriority priority);

} // namespace vexa_codegen::exchange
