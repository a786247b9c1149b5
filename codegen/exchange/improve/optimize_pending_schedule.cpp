// The problem borrows the transfers; `optimize_owned_pending` keeps them in
// the result beside the schedule, whose records refer to them by index.
#include "codegen/exchange/improve/optimize_pending_schedule.hpp"

#include <chrono>
#include <utility>

#include "codegen/exchange/construct/greedy_priority.hpp"
#include "codegen/exchange/construct/greedy_scheduler.hpp"
#include "codegen/exchange/improve/improve_pending_schedule.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"

namespace vexa_codegen::exchange {

LoweringResult<ImprovedSchedule> optimize_pending_schedule(
    const vexa_exchange::Topology &topology, std::span<const PendingTransfer> transfers,
    const ReceiveConfiguration &receive, std::uint16_t tile_count, ImprovementTrace *trace) {
  const auto problem = SchedulingProblem::create(transfers, tile_count);
  const PhaseContext phase{.topology = topology, .problem = problem, .receive = receive};
  // The CPU clock is read only when a trace is given; without one, start stays zero and is never
  // used.
  const auto start = trace ? process_cpu_time() : std::chrono::nanoseconds{};
  auto greedy = materialize_greedy_schedule_with_priority(phase, GreedyPriority::Combined);
  // Only the greedy share is added here; the trace goes on to improve_pending_schedule, which
  // accounts for its own time.
  if (trace)
    trace->greedy += process_cpu_time() - start;
  // A greedy failure is returned as it is, so the improvement loop only ever starts from a
  // complete schedule.
  if (!greedy)
    return std::unexpected(std::move(greedy.error()));
  return improve_pending_schedule(phase, std::move(*greedy), trace);
}

LoweringResult<ScheduledPending> optimize_owned_pending(const vexa_exchange::Topology &topology,
                                                        std::vector<PendingTransfer> transfers,
                                                        std::uint16_t tile_count) {
  // The receive configuration is computed before any scheduling, so its error (for example a
  // destination outside the phase's tiles) comes back without a schedule being attempted.
  auto receive = receive_configuration(transfers, tile_count);
  if (!receive)
    return std::unexpected(std::move(receive.error()));
  auto improved = optimize_pending_schedule(topology, transfers, *receive, tile_count);
  if (!improved)
    return std::unexpected(std::move(improved.error()));
  // The transfers move into the result only after optimisation has returned, once the span over
  // them is no longer in use.
  return ScheduledPending{.transfers = std::move(transfers),
                          .receive = std::move(*receive),
                          .improved = std::move(*improved)};
}

} // namespace vexa_codegen::exchange
