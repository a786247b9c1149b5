// The full optimisation of one phase, as width selection and the bench run
// it: the greedy first schedule, the matching waves and the critical
// neighborhood loop. Phases come from the snapshot generator, one per family,
// with 2,500 and 20,000 transfers on all 1,472 tiles. Besides the total time
// the counters split it between the greedy schedule, the matching wave order,
// the neighborhood searches and the materialisations of proposals, and give
// the number of materialisations, the cost of one, and the horizons against
// the endpoint lower bound. The split is processor time, like the CPU
// column; the Time column is wall time and grows on a loaded machine.
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "codegen/exchange/improve/optimize_pending_schedule.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/receive_configuration.hpp"
#include "exchange/testing/topology.hpp"
#include "workload/workload.hpp"

namespace {

using namespace vexa_codegen::exchange;

constexpr std::uint16_t tile_count = 1472;

std::vector<PendingTransfer> generated_phase(snapshot_gen::Family family, std::uint32_t transfers) {
  return pending_from_problem(
             snapshot_gen::generate_phase(family, tile_count, transfers, 11).value(), tile_count)
      .value();
}

double milliseconds(std::chrono::nanoseconds duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

void BM_OptimisePendingSchedule(benchmark::State &state) {
  const auto family = snapshot_gen::all_families()[static_cast<std::size_t>(state.range(0))];
  const auto transfers = generated_phase(family, static_cast<std::uint32_t>(state.range(1)));
  const auto topology = vexa_exchange::test::first_tiles(tile_count);
  const auto receive = receive_configuration(transfers, tile_count).value();
  state.SetLabel(std::string(snapshot_gen::to_string(family)));

  ImprovementTrace trace;
  std::uint32_t initial = 0, horizon = 0, lower = 0, improvements = 0;
  for (auto _ : state) {
    trace = {};
    auto improved = optimize_pending_schedule(topology, transfers, receive, tile_count, &trace);
    if (!improved) {
      state.SkipWithError(improved.error().to_string().c_str());
      return;
    }
    initial = improved->initial_horizon;
    horizon = improved->schedule.horizon;
    lower = improved->endpoint_lower_bound;
    improvements = static_cast<std::uint32_t>(improved->neighborhood_improvements);
    benchmark::DoNotOptimize(improved);
  }
  state.counters["transfers"] = static_cast<double>(transfers.size());
  state.counters["greedy_ms"] = milliseconds(trace.greedy);
  state.counters["matching_ms"] = milliseconds(trace.matching_order);
  state.counters["neighborhood_ms"] = milliseconds(trace.neighborhood_order);
  state.counters["materialize_ms"] = milliseconds(trace.materialization);
  state.counters["materializations"] = static_cast<double>(trace.materializations);
  state.counters["ms_per_materialization"] =
      trace.materializations ? milliseconds(trace.materialization) / trace.materializations : 0;
  state.counters["proposals"] = static_cast<double>(trace.neighborhood_proposals);
  state.counters["local_retries"] = static_cast<double>(trace.local_retries);
  state.counters["improvements"] = improvements;
  state.counters["initial_horizon"] = initial;
  state.counters["horizon"] = horizon;
  state.counters["lower_bound"] = lower;
}

void family_sizes(benchmark::internal::Benchmark *benchmark) {
  for (std::int64_t family = 0;
       family < static_cast<std::int64_t>(snapshot_gen::all_families().size()); ++family)
    for (const std::int64_t transfers : {2500, 20000})
      benchmark->Args({family, transfers});
}

BENCHMARK(BM_OptimisePendingSchedule)
    ->Apply(family_sizes)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
