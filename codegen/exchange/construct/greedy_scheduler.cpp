// The greedy loop over the transfer queue, and the encodability check with
// its one retry under incremental alignment validation.
#include "codegen/exchange/construct/greedy_scheduler.hpp"

#include <chrono>

#include "codegen/exchange/construct/transfer_scheduler.hpp"
#include "codegen/exchange/log_target.hpp"
#include "codegen/exchange/schedule/alignment_failure.hpp"
#include "runtime/invariant.hpp"
#include "runtime/log.hpp"

namespace vexa_codegen::exchange {
namespace {

using vexa_runtime::field;
using vexa_runtime::LogLevel;

} // namespace

LoweringResult<MaterializedSchedule> materialize_greedy_schedule_impl(
    const vexa_exchange::Topology &topology, const SchedulingProblem &problem,
    const ReceiveConfiguration &receive, bool incremental_validation, GreedyPriority priority) {
  MaterializedSchedule schedule =
      MaterializedSchedule::create(problem.tile_count, problem.transfers);
  AppendState state(problem.tile_count);
  TransferScheduler scheduler(problem, priority);
  while (const auto transfer = scheduler.select(schedule)) {
    const auto finish =
        schedule.append(topology, problem.transfers, receive, *transfer,
                        scheduler.ready_cycle(*transfer), incremental_validation, state);
    if (!finish)
      return std::unexpected(finish.error());
    scheduler.placed(*transfer, *finish);
  }
  VEXA_INVARIANT(scheduler.scheduled() == problem.transfers.size(), "every transfer scheduled");
  schedule.horizon = schedule.builder.event_cycles();
  return schedule;
}

LoweringResult<MaterializedSchedule> materialize_greedy_schedule_with_priority(
    const vexa_exchange::Topology &topology, const SchedulingProblem &problem,
    const ReceiveConfiguration &receive, GreedyPriority priority) {
  auto schedule = materialize_greedy_schedule_impl(topology, problem, receive, false, priority);
  if (!schedule)
    return schedule;
  const auto retry = needs_alignment_retry(*schedule);
  if (!retry)
    return std::unexpected(retry.error());
  if (!*retry)
    return schedule;

  const std::size_t transfers = problem.transfers.size();
  VEXA_EVENT(LogLevel::Info, exchange_log_target,
             "retrying exchange schedule with incremental instruction-alignment validation",
             field("transfers", transfers));
  const auto started = std::chrono::steady_clock::now();
  auto rerun = materialize_greedy_schedule_impl(topology, problem, receive, true, priority);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  VEXA_EVENT(LogLevel::Info, exchange_log_target,
             "finished incremental instruction-alignment validation", field("transfers", transfers),
             field("elapsed_ms", elapsed.count()), field("success", rerun.has_value()));
  return rerun;
}

} // namespace vexa_codegen::exchange
