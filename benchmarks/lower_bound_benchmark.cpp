// The cost of the tight lower bound, and of its conflict part alone, beside
// one production run of the same phase: the bound is computed once per
// portfolio run, so it should stay a small share of one placement of the
// phase. Phases: every generated family at 400 transfers on 128 tiles and at
// 2,500 on the whole board, and wide multicasts from many senders (400
// transfers of 1-300 words to half of 128 tiles each), where the conflict
// bound decides. The Time column is the tight bound's.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "benchmarks/cpu_milliseconds.hpp"

#include "codegen/exchange/bounds/conflict_lower_bound.hpp"
#include "codegen/exchange/bounds/earliest_offsets.hpp"
#include "codegen/exchange/bounds/endpoint_lower_bound.hpp"
#include "codegen/exchange/bounds/tight_lower_bound.hpp"
#include "codegen/exchange/entry/schedule_entry.hpp"
#include "codegen/exchange/problem/phase_inputs.hpp"
#include "codegen/exchange/testing/wide_multicasts.hpp"
#include "workload/workload.hpp"

namespace {

using namespace vexa_codegen::exchange;

// Family index `all_families().size()` stands for the wide multicasts.
ExchangeScheduleProblem phase_of(std::size_t family, std::uint16_t tiles, std::uint32_t transfers) {
  if (family == snapshot_gen::all_families().size())
    return test::wide_multicasts(tiles, transfers, 300, 1);
  return snapshot_gen::generate_phase(snapshot_gen::all_families()[family], tiles, transfers, 1)
      .value();
}

// Arguments: family index, transfers, tiles.
void BM_TightLowerBound(benchmark::State &state) {
  const auto family = static_cast<std::size_t>(state.range(0));
  const auto tiles = static_cast<std::uint16_t>(state.range(2));
  const ExchangeScheduleProblem problem =
      phase_of(family, tiles, static_cast<std::uint32_t>(state.range(1)));
  state.SetLabel(family == snapshot_gen::all_families().size()
                     ? "wide-multicasts"
                     : std::string(snapshot_gen::to_string(snapshot_gen::all_families()[family])));
  const auto inputs = phase_inputs(tiles, problem);
  const auto profiles =
      profile_transfers(inputs->topology(), inputs->transfers(), inputs->receive(), tiles);
  if (!inputs || !profiles) {
    state.SkipWithError("the phase cannot be profiled");
    return;
  }
  const double production_start = cpu_milliseconds();
  const auto production = schedule_exchange_problem_with_priority(tiles, problem, 0, 0);
  const double production_ms = cpu_milliseconds() - production_start;
  if (!production) {
    state.SkipWithError(production.error().to_string().c_str());
    return;
  }

  std::uint32_t tight = 0;
  double tight_ms = 0;
  for (auto _ : state) {
    const double start = cpu_milliseconds();
    tight = tight_lower_bound(inputs->problem(), *profiles);
    tight_ms = cpu_milliseconds() - start;
    benchmark::DoNotOptimize(tight);
  }
  const double conflict_start = cpu_milliseconds();
  const std::uint64_t conflict = conflict_lower_bound(
      inputs->problem(), *profiles, earliest_offsets(inputs->problem(), *profiles), 0);
  const double conflict_ms = cpu_milliseconds() - conflict_start;

  state.counters["production"] = production->horizon;
  state.counters["endpointBound"] = endpoint_work_lower_bound(inputs->transfers(), tiles);
  state.counters["tightBound"] = tight;
  state.counters["conflictBound"] = static_cast<double>(conflict);
  state.counters["productionMs"] = production_ms;
  state.counters["conflictMs"] = conflict_ms;
  state.counters["costPct"] = production_ms > 0 ? 100.0 * tight_ms / production_ms : 0.0;
}

void bound_arguments(benchmark::internal::Benchmark *benchmark) {
  const auto families = static_cast<std::int64_t>(snapshot_gen::all_families().size());
  for (std::int64_t family = 0; family < families; ++family)
    for (const auto &[transfers, tiles] : {std::pair<std::int64_t, std::int64_t>{400, 128},
                                           std::pair<std::int64_t, std::int64_t>{2500, 1472}})
      benchmark->Args({family, transfers, tiles});
  benchmark->Args({families, 400, 128});
}

BENCHMARK(BM_TightLowerBound)
    ->Apply(bound_arguments)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

} // namespace
