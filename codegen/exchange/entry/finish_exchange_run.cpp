// Turning the chosen schedule of a phase into its finished form: every
// tile's encoded program from the schedule's builder, and the activities and
// figures the bench validates, reports and compares between runs.
#include <utility>

#include <fmt/format.h>

#include "codegen/exchange/entry/schedule_entry.hpp"

namespace vexa_codegen::exchange {

LoweringResult<PhysicalExchangePhase> finish_exchange_run(std::uint16_t tile_count,
                                                          std::uint32_t phase,
                                                          std::vector<std::uint32_t> incoming_bases,
                                                          ImprovedSchedule improved) {
  MaterializedSchedule &schedule = improved.schedule;
  auto finished = schedule.builder.finish();
  if (!finished)
    return std::unexpected(finished.error());
  // The builder's rows and the scheduler's bookkeeping must agree on the
  // phase length; a difference means the two have drifted apart.
  if (finished->horizon != schedule.horizon)
    return std::unexpected(ExchangeLoweringError::invariant(
        fmt::format("phase {} row horizon {} differs from scheduled horizon {}", phase,
                    finished->horizon, schedule.horizon)));

  PhysicalExchangePhase result;
  result.active.reserve(finished->programs.size());
  result.programs.reserve(finished->programs.size());
  for (auto &program : finished->programs) {
    result.active.push_back(program.has_value());
    result.programs.push_back(program ? std::move(*program)
                                      : std::vector<std::uint32_t>{idle_tile_program_word});
  }
  result.incoming_bases = std::move(incoming_bases);
  result.tile_horizons = std::move(finished->tile_horizons);
  result.activities = std::move(schedule.activities);
  result.repeat_patches.resize(tile_count);
  result.phase = phase;
  result.horizon = schedule.horizon;
  result.neighborhood_improvements = improved.neighborhood_improvements;
  result.initial_horizon = improved.initial_horizon;
  result.endpoint_lower_bound = improved.endpoint_lower_bound;
  result.reused = improved.strategy == ImprovementStrategy::Reused;
  return result;
}

} // namespace vexa_codegen::exchange
