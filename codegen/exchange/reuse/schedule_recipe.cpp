// Replaying a recipe: rebuild the recorded widths, place the recorded order
// once (twice when the finished programs fail only on SENDPICP alignment,
// which placing with every step proven avoids), and compare the address-free
// programs with the recorded ones.
#include "codegen/exchange/reuse/schedule_recipe.hpp"

#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/materialize_schedule_order.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange::reuse {
namespace {

// Carries the error that stopped the replay, so the caller can tell a failure apart from a recipe
// that just no longer fits.
std::unexpected<ReplayRejection> rejected(ExchangeLoweringError error) {
  return std::unexpected(ReplayRejection{std::move(error)});
}

// An empty rejection: nothing failed, the recipe simply does not apply to these transfers.
std::unexpected<ReplayRejection> does_not_fit() { return std::unexpected(ReplayRejection{}); }

} // namespace

std::expected<RecipeReplay, ReplayRejection>
ScheduleRecipe::replay(std::span<const PendingTransfer> transfers,
                       std::span<const std::optional<PendingTransfer>> alternatives,
                       const vexa_exchange::Topology &topology, std::uint16_t tile_count) const {
  // Widths and alternatives are indexed by transfer position; a length mismatch breaks this
  // invariant rather than producing a rejection.
  VEXA_INVARIANT(widths.size() == transfers.size() && alternatives.size() == transfers.size(),
                 "recipe widths cover the transfers");
  std::vector<PendingTransfer> selected;
  selected.reserve(transfers.size());
  // `Word32` keeps the transfer as given, and any other recorded width takes the paired form at
  // the same index; a missing form (for example, addresses moved by four bytes lose 64-bit
  // alignment) ends the replay with no error.
  for (std::size_t i = 0; i < transfers.size(); ++i) {
    if (widths[i] == ExchangeItemWidth::Word32) {
      selected.push_back(transfers[i]);
      continue;
    }
    if (!alternatives[i])
      return does_not_fit();
    selected.push_back(*alternatives[i]);
  }

  // Recomputed from the selected transfers, because their addresses may differ from those the
  // recipe was recorded with.
  auto receive = receive_configuration(selected, tile_count);
  if (!receive)
    return rejected(std::move(receive.error()));
  const SchedulingProblem problem = SchedulingProblem::create(selected, tile_count);
  const PhaseContext phase{.topology = topology, .problem = problem, .receive = *receive};
  // Only the recorded order is placed, with no search; an alignment-only failure is placed again
  // with every step proven.
  auto schedule = materialize_schedule_order_retrying_alignment(phase, order);
  if (!schedule)
    return rejected(std::move(schedule.error()));

  auto replayed_rows = normalized_rows(*schedule);
  if (!replayed_rows)
    return rejected(std::move(replayed_rows.error()));
  // Equal rows mean only addresses moved; any other change, such as an element hazard lengthening
  // a program, makes the caller fall back to a full optimisation.
  if (*replayed_rows != rows)
    return does_not_fit();
  return RecipeReplay{std::move(selected), std::move(*receive), std::move(*schedule)};
}

} // namespace vexa_codegen::exchange::reuse
