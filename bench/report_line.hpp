// The phase's report line: what was scheduled, the schedule's length before
// and after improvement against its lower bound, the programs' size and
// fingerprint, and the timing of the scheduler/codegen runs and of their
// validation.
#pragma once

#include <string>

#include "bench/line_fields.hpp"
#include "bench/rank_statistics.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace replaykit {

// The line's fields, in order, for `result` scheduled from `scheduled`. The
// last is "invariants=PASS": the caller reports them only when every run of
// the phase validated.
LineFields report_fields(const vexa_codegen::exchange::ExchangeScheduleProblem &scheduled,
                         const vexa_codegen::exchange::PhysicalExchangePhase &result,
                         const RankedSamples &schedule_samples,
                         const RankedSamples &validation_samples);

// The fields as the text line, ending in a line feed.
std::string report_line(const vexa_codegen::exchange::ExchangeScheduleProblem &scheduled,
                        const vexa_codegen::exchange::PhysicalExchangePhase &result,
                        const RankedSamples &schedule_samples,
                        const RankedSamples &validation_samples);

} // namespace replaykit
