// The portfolio experiment against the production run it extends. Each
// benchmark schedules one generated phase per family, size and seed,
// once as production does (first schedule, improvement, finished programs)
// and once with the portfolio, and reports the horizons beside the endpoint
// and tight lower bounds, the share of the production gap (production horizon
// minus endpoint bound) the portfolio closes, and the portfolio's processor
// time as a multiple of production's. The Time column is the portfolio's.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "benchmarks/cpu_milliseconds.hpp"

#include "codegen/exchange/entry/schedule_entry.hpp"
#include "codegen/exchange/entry/schedule_portfolio.hpp"
#include "workload/workload.hpp"

namespace {

using namespace vexa_codegen::exchange;

// Arguments: family index, transfers, seed, tiles.
void BM_Portfolio(benchmark::State &state) {
  const auto family = snapshot_gen::all_families()[static_cast<std::size_t>(state.range(0))];
  const auto tile_count = static_cast<std::uint16_t>(state.range(3));
  const auto problem =
      snapshot_gen::generate_phase(family, tile_count, static_cast<std::uint32_t>(state.range(1)),
                                   static_cast<std::uint64_t>(state.range(2)))
          .value();
  state.SetLabel(std::string(snapshot_gen::to_string(family)));

  // The least of three production runs, so that one slow run on a shared
  // machine does not make the portfolio look cheap.
  double production_ms = 0;
  for (int run = 0; run < 3; ++run) {
    const double production_start = cpu_milliseconds();
    const auto production = schedule_exchange_problem_with_priority(tile_count, problem, 0, 0);
    const double elapsed = cpu_milliseconds() - production_start;
    if (!production) {
      state.SkipWithError(production.error().to_string().c_str());
      return;
    }
    production_ms = run == 0 ? elapsed : std::min(production_ms, elapsed);
  }
  PortfolioReport report;
  double portfolio_ms = 0;
  for (auto _ : state) {
    const double start = cpu_milliseconds();
    auto kept = schedule_exchange_problem_with_portfolio(tile_count, problem, GreedyStrategy{},
                                                         WorkerCount(1));
    portfolio_ms = cpu_milliseconds() - start;
    if (!kept) {
      state.SkipWithError(kept.error().to_string().c_str());
      return;
    }
    report = kept->report;
    benchmark::DoNotOptimize(kept->phase.horizon);
  }
  const double gap = static_cast<double>(report.production_horizon) - report.endpoint_lower_bound;
  state.counters["production"] = report.production_horizon;
  state.counters["portfolio"] = report.kept_horizon;
  state.counters["endpointBound"] = report.endpoint_lower_bound;
  state.counters["tightBound"] = report.tight_lower_bound;
  state.counters["gapClosedPct"] =
      gap > 0 ? 100.0 * (report.production_horizon - report.kept_horizon) / gap : 0.0;
  state.counters["productionMs"] = production_ms;
  state.counters["costRatio"] = production_ms > 0 ? portfolio_ms / production_ms : 0.0;
}

// Every family at 400 transfers on 128 tiles with three seeds; the cost on
// the mixed and halo families at 2,500 transfers on 128 tiles and at 20,000
// on the whole board.
void portfolio_arguments(benchmark::internal::Benchmark *benchmark) {
  for (std::size_t family = 0; family < snapshot_gen::all_families().size(); ++family)
    for (const std::int64_t seed : {1, 2, 3})
      benchmark->Args({static_cast<std::int64_t>(family), 400, seed, 128});
  for (const snapshot_gen::Family family :
       {snapshot_gen::Family::Mixed, snapshot_gen::Family::Halo})
    for (const auto &[transfers, tiles] : {std::pair<std::int64_t, std::int64_t>{2500, 128},
                                           std::pair<std::int64_t, std::int64_t>{20000, 1472}})
      benchmark->Args({static_cast<std::int64_t>(family), transfers, 1, tiles});
}

BENCHMARK(BM_Portfolio)
    ->Apply(portfolio_arguments)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

} // namespace
