// The phase's report line: what was scheduled, the schedule's length before
// and after improvement against its lower bound, the programs' size and
// fingerprint, and the timing of the scheduler/codegen runs and of their
// validation.
#pragma once

#include <string>

#include "bench/rank_statistics.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace replaykit {

// The line, ending in a line feed, for `result` scheduled from `scheduled`.
// It ends in "invariants=PASS": the caller prints it only when every run of
// the phase validated.
std::string report_line(const vexa_codegen::exchange::ExchangeScheduleProblem &scheduled,
                        const vexa_codegen::exchange::PhysicalExchangePhase &result,
                        const RankedSamples &schedule_samples,
                        const RankedSamples &validation_samples);

} // namespace replaykit
