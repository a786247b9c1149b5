// Each transfer is checked against the placements so far before it is
// appended, so a malformed order is reported as such rather than as whatever
// placement error it would provoke later.
#include "codegen/exchange/schedule/materialize_schedule_order.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace vexa_codegen::exchange {
namespace {

constexpr const char *not_topological = "exchange order is not a topological permutation";

// The latest finish among `t`'s predecessors, or nothing when `t` is not a
// valid, unplaced transfer whose predecessors are all placed.
std::optional<std::uint32_t> ready_cycle(const SchedulingProblem &problem, std::uint32_t t,
                                         const std::vector<std::optional<std::uint32_t>> &finish) {
  if (t >= finish.size() || finish[t])
    return std::nullopt;
  std::uint32_t earliest = 0;
  for (const std::uint32_t p : problem.predecessors[t]) {
    if (!finish[p])
      return std::nullopt;
    earliest = std::max(earliest, *finish[p]);
  }
  return earliest;
}

} // namespace

LoweringResult<MaterializedSchedule>
materialize_schedule_order(const vexa_exchange::Topology &topology,
                           const SchedulingProblem &problem, const ReceiveConfiguration &receive,
                           std::span<const std::uint32_t> order, bool incremental_validation) {
  const auto transfers = problem.transfers;
  if (order.size() != transfers.size())
    return std::unexpected(ExchangeLoweringError::overflow());

  auto schedule = MaterializedSchedule::create(problem.tile_count, transfers);
  AppendState state(problem.tile_count);
  // Per transfer, its finish cycle once placed.
  std::vector<std::optional<std::uint32_t>> finish(transfers.size());
  for (const std::uint32_t t : order) {
    const auto earliest = ready_cycle(problem, t, finish);
    if (!earliest)
      return std::unexpected(ExchangeLoweringError::invariant(not_topological));
    auto placed =
        schedule.append(topology, transfers, receive, t, *earliest, incremental_validation, state);
    if (!placed)
      return std::unexpected(std::move(placed.error()));
    finish[t] = *placed;
  }
  schedule.horizon = schedule.builder.event_cycles();

  // Only whether the programs encode matters here; they are built again when
  // the chosen schedule is finished.
  if (auto finished = schedule.builder.finish(); !finished)
    return std::unexpected(ExchangeLoweringError(finished.error()));
  return schedule;
}

} // namespace vexa_codegen::exchange
