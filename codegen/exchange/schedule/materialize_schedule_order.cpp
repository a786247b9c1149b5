// Each transfer is checked against the placements so far before it is
// appended, so a malformed order is reported as such rather than as whatever
// placement error it would provoke later.
#include "codegen/exchange/schedule/materialize_schedule_order.hpp"

#include <utility>

#include "codegen/exchange/problem/ready_list.hpp"
#include "codegen/exchange/schedule/alignment_failure.hpp"

namespace vexa_codegen::exchange {
namespace {

constexpr const char *not_topological = "exchange order is not a topological permutation";

} // namespace

LoweringResult<MaterializedSchedule> place_schedule_order(const PhaseContext &phase,
                                                          std::span<const std::uint32_t> order,
                                                          IncrementalValidation validation) {
  const auto transfers = phase.problem.transfers;
  if (order.size() != transfers.size())
    return std::unexpected(ExchangeLoweringError::overflow());

  auto schedule = MaterializedSchedule::create(phase.problem.tile_count, transfers);
  AppendState state(phase.problem.tile_count);
  ReadyList dependencies(phase.problem);
  for (const std::uint32_t t : order) {
    if (t >= dependencies.size() || !dependencies.ready(t))
      return std::unexpected(ExchangeLoweringError::invariant(not_topological));
    auto placed = schedule.append(
        phase, {.transfer = t, .ready = dependencies.ready_cycle(t), .validation = validation},
        state);
    if (!placed)
      return std::unexpected(std::move(placed.error()));
    dependencies.place(t, *placed, [](std::uint32_t) {});
  }
  schedule.horizon = schedule.builder.event_cycles();
  return schedule;
}

LoweringResult<MaterializedSchedule>
materialize_schedule_order(const PhaseContext &phase, std::span<const std::uint32_t> order,
                           IncrementalValidation validation) {
  auto schedule = place_schedule_order(phase, order, validation);
  if (!schedule)
    return schedule;
  // Only whether the programs encode matters here; they are built again when
  // the chosen schedule is finished.
  if (auto finished = schedule->builder.finish(); !finished)
    return std::unexpected(ExchangeLoweringError(finished.error()));
  return schedule;
}

LoweringResult<MaterializedSchedule>
materialize_schedule_order_retrying_alignment(const PhaseContext &phase,
                                              std::span<const std::uint32_t> order) {
  return place_with_alignment_retry(
      [&](IncrementalValidation validation) {
        return place_schedule_order(phase, order, validation);
      },
      ProvenPlacement::CheckedToEncode);
}

} // namespace vexa_codegen::exchange
