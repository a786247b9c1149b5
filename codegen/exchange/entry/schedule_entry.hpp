// The scheduler's front door for one snapshot phase: build the problem, make
// a first schedule (greedy, stream waves or an exact list), improve it and
// finish it into every tile's program.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/exchange/construct/first_schedule_strategy.hpp"
#include "codegen/exchange/improve/improved_schedule.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/phase_context.hpp"
#include "codegen/exchange/problem/phase_inputs.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace vexa_codegen::exchange {

// The first schedule of `strategy`, checked to encode, before improvement.
// Each is placed without proving every placement encodable and placed once
// more with proofs when its programs fail only on SENDPICP alignment. A
// stream-wave size of 0 fails with `InvalidSnapshot` "stream wave size must
// be nonzero".
LoweringResult<MaterializedSchedule> first_schedule(const PhaseContext &phase,
                                                    const FirstScheduleStrategy &strategy);

// The production schedule of `strategy`: its first schedule, improved. This
// is what a run finishes, and what the portfolio's candidates must beat.
LoweringResult<ImprovedSchedule> production_schedule(const PhaseContext &phase,
                                                     const FirstScheduleStrategy &strategy);

// One run of a snapshot phase under `strategy`, finished.
LoweringResult<PhysicalExchangePhase>
schedule_exchange_problem(std::uint16_t tile_count, const ExchangeScheduleProblem &problem,
                          const FirstScheduleStrategy &strategy);

// The same with the strategy given as a numeric schedule mode (see
// `strategy_of_mode`), which is checked once the phase's transfers are.
LoweringResult<PhysicalExchangePhase>
schedule_exchange_problem_with_priority(std::uint16_t tile_count,
                                        const ExchangeScheduleProblem &problem,
                                        std::uint8_t schedule_mode, std::uint32_t stream_words);

// Encodes the improved schedule's programs and moves its activities into a
// finished phase. Consumes the schedule.
LoweringResult<PhysicalExchangePhase> finish_exchange_run(std::uint16_t tile_count,
                                                          std::uint32_t phase,
                                                          std::vector<std::uint32_t> incoming_bases,
                                                          ImprovedSchedule improved);

// `finish_exchange_run` for a phase scheduled from `inputs`.
LoweringResult<PhysicalExchangePhase> finish_phase(PhaseInputs inputs, std::uint32_t phase,
                                                   ImprovedSchedule improved);

} // namespace vexa_codegen::exchange
