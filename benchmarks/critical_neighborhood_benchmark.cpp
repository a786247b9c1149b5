// The critical neighborhood proposal on generated phases of 2,500 and 20,000
// transfers on the 1472-tile board, per workload family and mode. The
// incumbent is the phase's greedy schedule. The "materialize_ms" counter is
// the processor time of placing the incumbent's order once more on the real
// timeline, the cost the improvement loop pays for every proposal; it is
// processor time like the CPU column, so the two compare on a busy machine.
// "moved" says whether the proposal differs from the incumbent, "complete"
// whether broader mode finished within its budget.
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include "codegen/exchange/construct/greedy_scheduler.hpp"
#include "codegen/exchange/improve/order/critical_neighborhood.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"
#include "codegen/exchange/testing/phase.hpp"
#include "workload/workload.hpp"

namespace {

using namespace vexa_codegen::exchange;

constexpr std::uint16_t board_tiles = 1472;

// A generated phase with its greedy incumbent and the processor time of
// placing the incumbent's order once more.
struct MeasuredPhase {
  explicit MeasuredPhase(std::vector<PendingTransfer> transfers)
      : phase(std::move(transfers), board_tiles) {}

  test::Phase phase;
  std::optional<MaterializedSchedule> incumbent;
  double materialize_ms = 0;
};

std::unique_ptr<MeasuredPhase> build_phase(snapshot_gen::Family family, std::uint32_t size) {
  auto measured = std::make_unique<MeasuredPhase>(
      pending_from_problem(snapshot_gen::generate_phase(family, board_tiles, size, 1).value(),
                           board_tiles)
          .value());
  const test::Phase &phase = measured->phase;

  auto greedy = materialize_greedy_schedule_with_priority(
      {phase.topology, phase.problem, phase.receive}, GreedyPriority::Combined);
  if (!greedy)
    return measured;

  const std::clock_t start = std::clock();
  MaterializedSchedule schedule = MaterializedSchedule::create(board_tiles, phase.transfers);
  AppendState state(board_tiles);
  std::vector<std::uint32_t> finish(phase.transfers.size(), 0);
  for (const std::uint32_t t : greedy->order) {
    std::uint32_t ready = 0;
    for (const std::uint32_t p : phase.problem.predecessors[t])
      ready = std::max(ready, finish[p]);
    const auto placed = schedule.append({phase.topology, phase.problem, phase.receive},
                                        {.transfer = t, .ready = ready}, state);
    if (!placed)
      return measured;
    finish[t] = *placed;
  }
  measured->materialize_ms = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  measured->incumbent = std::move(*greedy);
  return measured;
}

// Phases are built once per family and size and shared by both modes.
const MeasuredPhase &phase_for(snapshot_gen::Family family, std::uint32_t size) {
  static std::map<std::tuple<snapshot_gen::Family, std::uint32_t>, std::unique_ptr<MeasuredPhase>>
      built;
  auto &phase = built[{family, size}];
  if (!phase)
    phase = build_phase(family, size);
  return *phase;
}

void BM_CriticalNeighborhoodOrder(benchmark::State &state) {
  const auto family = static_cast<snapshot_gen::Family>(state.range(0));
  const auto size = static_cast<std::uint32_t>(state.range(1));
  const auto scope = state.range(2) != 0 ? order::RepairScope::Local : order::RepairScope::Broader;
  const MeasuredPhase &measured = phase_for(family, size);
  state.SetLabel(std::string(to_string(family)) +
                 (scope == order::RepairScope::Local ? " local" : " broader"));
  if (!measured.incumbent) {
    state.SkipWithError("the incumbent could not be placed");
    return;
  }
  std::optional<std::vector<std::uint32_t>> proposal;
  for (auto _ : state) {
    proposal =
        order::critical_neighborhood_order(measured.phase.problem, *measured.incumbent, scope);
    benchmark::DoNotOptimize(proposal);
  }
  state.counters["materialize_ms"] = measured.materialize_ms;
  state.counters["complete"] = proposal.has_value();
  state.counters["moved"] = proposal && *proposal != measured.incumbent->order;
}

void family_sizes_and_modes(benchmark::internal::Benchmark *benchmark) {
  for (const snapshot_gen::Family family : snapshot_gen::all_families())
    for (const std::int64_t size : {2500, 20000})
      for (const std::int64_t local : {0, 1})
        benchmark->Args({static_cast<std::int64_t>(family), size, local});
}

BENCHMARK(BM_CriticalNeighborhoodOrder)
    ->Apply(family_sizes_and_modes)
    ->Unit(benchmark::kMillisecond);

} // namespace
