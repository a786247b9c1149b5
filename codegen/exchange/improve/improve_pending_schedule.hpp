// The improvement loop: starting from a complete first schedule of a phase,
// try the matching wave order once, then repeatedly repair the order around
// the incumbent's critical path, materialise each proposal on the real
// timeline and keep it only when the horizon strictly shrinks.
#pragma once

#include "codegen/exchange/improve/improved_schedule.hpp"
#include "codegen/exchange/improve/improvement_trace.hpp"
#include "codegen/exchange/problem/phase_context.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"

namespace vexa_codegen::exchange {

// Never fails: a proposal that cannot be materialised is dropped. The result
// is never longer than `initial`, whose horizon it reports as the initial one.
// `trace`, when given, receives where the time went.
ImprovedSchedule improve_pending_schedule(const PhaseContext &phase, MaterializedSchedule initial,
                                          ImprovementTrace *trace = nullptr);

} // namespace vexa_codegen::exchange
