// The independent check of a finished phase against the snapshot phase it was
// scheduled from and against the hardware model. It trusts nothing the
// scheduler recorded: it decodes every program and recomputes what it checks.
#pragma once

#include <cstdint>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace vexa_codegen::exchange {

// Success, or the first failed check.
LoweringResult<void> validate_exchange_schedule(std::uint16_t tile_count,
                                                const ExchangeScheduleProblem &problem,
                                                const PhysicalExchangePhase &phase);

} // namespace vexa_codegen::exchange
