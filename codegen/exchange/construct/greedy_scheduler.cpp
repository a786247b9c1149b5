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

// The greedy loop placed again with every placement proven, between the two
// events that tell how long the proofs took.
LoweringResult<MaterializedSchedule> logged_proven_rerun(const PhaseContext &phase,
                                                         GreedyPriority priority) {
  // The count is read once, so both events carry the same "transfers" field.
  const std::size_t transfers = phase.problem.transfers.size();
  VEXA_EVENT(LogLevel::Info, exchange_log_target,
             "retrying exchange schedule with incremental instruction-alignment validation",
             field("transfers", transfers));
  // A steady clock keeps wall-clock changes out of the timing. `duration_cast` truncates to whole
  // milliseconds, so a run under 1 ms logs 0.
  const auto started = std::chrono::steady_clock::now();
  auto rerun = materialize_greedy_schedule_impl(phase, IncrementalValidation::On, priority);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  VEXA_EVENT(LogLevel::Info, exchange_log_target,
             "finished incremental instruction-alignment validation", field("transfers", transfers),
             field("elapsed_ms", elapsed.count()), field("success", rerun.has_value()));
  return rerun;
}

} // namespace

LoweringResult<MaterializedSchedule>
materialize_greedy_schedule_impl(const PhaseContext &phase, IncrementalValidation validation,
                                 GreedyPriority priority) {
  const SchedulingProblem &problem = phase.problem;
  // The schedule and append state are built fresh on each call, so the proven rerun starts from an
  // empty phase and not from the failed pass.
  MaterializedSchedule schedule =
      MaterializedSchedule::create(problem.tile_count, problem.transfers);
  AppendState state(problem.tile_count);
  TransferScheduler scheduler(problem, priority);
  // The loop ends when `select` offers no transfer. Reporting each finish through `placed` lets
  // the scheduler update ready cycles and priorities before its next choice.
  while (const auto transfer = scheduler.select(schedule)) {
    const auto finish = schedule.append(phase,
                                        {.transfer = *transfer,
                                         .ready = scheduler.ready_cycle(*transfer),
                                         .validation = validation},
                                        state);
    // The first placement that cannot be appended ends the whole pass, and its error is passed up
    // as is.
    if (!finish)
      return std::unexpected(finish.error());
    scheduler.placed(*transfer, *finish);
  }
  // `select` must not stop while transfers remain unplaced.
  VEXA_INVARIANT(scheduler.scheduled() == problem.transfers.size(), "every transfer scheduled");
  // The horizon is the builder's event count, which the tests compare against the finished
  // programs.
  schedule.horizon = schedule.builder.event_cycles();
  return schedule;
}

LoweringResult<MaterializedSchedule>
materialize_greedy_schedule_with_priority(const PhaseContext &phase, GreedyPriority priority) {
  return place_with_alignment_retry(
      [&](IncrementalValidation validation) {
        // Only the proven pass is wrapped in the timing events. The unproven pass runs the loop
        // without logging.
        if (validation == IncrementalValidation::On)
          return logged_proven_rerun(phase, priority);
        return materialize_greedy_schedule_impl(phase, validation, priority);
      },
      ProvenPlacement::AsPlaced);
}

} // namespace vexa_codegen::exchange
