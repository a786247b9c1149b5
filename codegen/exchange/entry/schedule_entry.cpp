// The scheduler's front door for one snapshot phase: the phase's topology,
// its checked transfers and their dependencies, the receive configuration, a
// first schedule (greedy, or the stream-wave order), the improvement loop and
// the finished programs.
#include "codegen/exchange/entry/schedule_entry.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "codegen/exchange/construct/greedy_scheduler.hpp"
#include "codegen/exchange/construct/stream_wave_order.hpp"
#include "codegen/exchange/improve/improve_pending_schedule.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/receive_configuration.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/alignment_failure.hpp"
#include "codegen/exchange/schedule/materialize_schedule_order.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_codegen::exchange {
namespace {

using vexa_exchange::ExchangeError;
using vexa_exchange::Topology;

// The stream-wave experiment's first schedule: the address-ordered wave
// order, placed without proving each placement encodable, and placed once
// more with proofs when the finished programs fail only on alignment.
LoweringResult<MaterializedSchedule> stream_wave_schedule(const Topology &topology,
                                                          const SchedulingProblem &problem,
                                                          const ReceiveConfiguration &receive,
                                                          std::uint32_t stream_words) {
  if (stream_words == 0)
    return std::unexpected(
        ExchangeLoweringError::invalid_snapshot("stream wave size must be nonzero"));
  const auto order = order::stream_wave_order(problem, stream_words);
  if (!order)
    return std::unexpected(order.error());
  auto schedule = materialize_schedule_order(topology, problem, receive, *order, false);
  const ExchangeError *failure = schedule ? nullptr : schedule.error().exchange_error();
  if (failure && fails_only_on_alignment(*failure))
    return materialize_schedule_order(topology, problem, receive, *order, true);
  return schedule;
}

} // namespace

LoweringResult<MaterializedSchedule> first_schedule(const Topology &topology,
                                                    const SchedulingProblem &problem,
                                                    const ReceiveConfiguration &receive,
                                                    std::uint8_t schedule_mode,
                                                    std::uint32_t stream_words) {
  if (schedule_mode == stream_wave_mode)
    return stream_wave_schedule(topology, problem, receive, stream_words);
  if (schedule_mode > static_cast<std::uint8_t>(GreedyPriority::RemainingDirectional))
    return std::unexpected(ExchangeLoweringError::invalid_snapshot(
        fmt::format("schedule mode {} is not one of 0-4", schedule_mode)));
  return materialize_greedy_schedule_with_priority(topology, problem, receive,
                                                   static_cast<GreedyPriority>(schedule_mode));
}

// A phase of n tiles keeps the first n tiles of the board with their
// physical ids.
LoweringResult<Topology> phase_topology(std::uint16_t tile_count) {
  const auto ids = Topology::z410_physical_ids();
  auto topology = Topology::create({ids.begin(), ids.begin() + tile_count});
  if (!topology)
    return std::unexpected(topology.error());
  return *std::move(topology);
}

LoweringResult<PhaseInputs> phase_inputs(std::uint16_t tile_count,
                                         const ExchangeScheduleProblem &problem) {
  if (tile_count == 0 || tile_count > Topology::z410_tile_count)
    return std::unexpected(ExchangeLoweringError::invalid_snapshot(
        fmt::format("tile count {} is outside the Z410 topology", tile_count)));
  auto topology = phase_topology(tile_count);
  if (!topology)
    return std::unexpected(topology.error());
  auto transfers = pending_from_problem(problem, tile_count);
  if (!transfers)
    return std::unexpected(transfers.error());
  auto receive = receive_configuration(*transfers, tile_count);
  if (!receive)
    return std::unexpected(receive.error());
  return PhaseInputs{*std::move(topology), *std::move(transfers), *std::move(receive)};
}

LoweringResult<ImprovedSchedule> production_schedule(const PhaseInputs &inputs,
                                                     const SchedulingProblem &problem,
                                                     std::uint8_t schedule_mode,
                                                     std::uint32_t stream_words) {
  auto first =
      first_schedule(inputs.topology, problem, inputs.receive, schedule_mode, stream_words);
  if (!first)
    return std::unexpected(first.error());
  return improve_pending_schedule(inputs.topology, problem, inputs.receive, *std::move(first));
}

LoweringResult<PhysicalExchangePhase>
schedule_exchange_problem_with_priority(std::uint16_t tile_count,
                                        const ExchangeScheduleProblem &problem,
                                        std::uint8_t schedule_mode, std::uint32_t stream_words) {
  auto inputs = phase_inputs(tile_count, problem);
  if (!inputs)
    return std::unexpected(inputs.error());
  const SchedulingProblem scheduling = SchedulingProblem::create(inputs->transfers, tile_count);
  auto improved = production_schedule(*inputs, scheduling, schedule_mode, stream_words);
  if (!improved)
    return std::unexpected(improved.error());
  return finish_exchange_run(tile_count, problem.phase, std::move(inputs->receive.receive_bases),
                             *std::move(improved));
}

} // namespace vexa_codegen::exchange
