// The check that repeated scheduler/codegen runs of one phase are identical:
// every run after the first must reproduce the first one's programs and
// everything the hardware or validation sees of them.
#pragma once

#include "codegen/exchange/result/physical_exchange_phase.hpp"

namespace replaykit {

// True when `result` equals `reference` in the phase number, the horizon and
// every per-tile sequence (active flags, programs, receive bases, tile
// horizons, activities, repeat patches), element by element. The improvement
// figures and the reuse flag are not compared: they describe how the result
// was found, not the result.
bool same_scheduler_output(const vexa_codegen::exchange::PhysicalExchangePhase &reference,
                           const vexa_codegen::exchange::PhysicalExchangePhase &result);

} // namespace replaykit
