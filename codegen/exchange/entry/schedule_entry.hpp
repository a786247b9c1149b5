// The scheduler's front door for one snapshot phase: build the problem, make
// a first schedule (greedy, or stream waves), improve it and finish it into
// every tile's program.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/exchange/improve/improved_schedule.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/receive_configuration.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_codegen::exchange {

// The topology of a phase of `tile_count` tiles: the first tiles of the Z410
// map, each keeping its physical id. The caller has checked the tile count;
// the map's own error is returned as `Exchange`.
LoweringResult<vexa_exchange::Topology> phase_topology(std::uint16_t tile_count);

// Schedule modes 0-3 are the greedy priorities (`GreedyPriority`); mode 4
// orders the transfers in address-ordered stream waves of `stream_words`
// 32-bit words.
inline constexpr std::uint8_t stream_wave_mode = 4;

// What a run derives from a snapshot phase before scheduling it: the phase's
// topology, its checked transfers and their receive configuration.
struct PhaseInputs {
  vexa_exchange::Topology topology;
  std::vector<PendingTransfer> transfers;
  ReceiveConfiguration receive;
};

// Fails on a tile count outside the Z410 topology (`InvalidSnapshot`), or
// with the first error of the transfers' checks or receive configuration.
LoweringResult<PhaseInputs> phase_inputs(std::uint16_t tile_count,
                                         const ExchangeScheduleProblem &problem);

// The first schedule of `schedule_mode`, before improvement: the greedy
// schedule of a priority, or the stream-wave order's.
LoweringResult<MaterializedSchedule> first_schedule(const vexa_exchange::Topology &topology,
                                                    const SchedulingProblem &problem,
                                                    const ReceiveConfiguration &receive,
                                                    std::uint8_t schedule_mode,
                                                    std::uint32_t stream_words);

// The production schedule of `schedule_mode`: its first schedule, improved.
// This is what a run finishes, and what the portfolio's candidates must beat.
LoweringResult<ImprovedSchedule> production_schedule(const PhaseInputs &inputs,
                                                     const SchedulingProblem &problem,
                                                     std::uint8_t schedule_mode,
                                                     std::uint32_t stream_words);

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

} // namespace vexa_codegen::exchange
