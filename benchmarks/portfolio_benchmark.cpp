// The portfolio experiment against the production run it extends. Each
// benchmark schedules one generated phase of 128 tiles per family and seed,
// once as production does (first schedule, improvement, finished programs)
// and once with the portfolio, and reports the horizons beside the endpoint
// and tight lower bounds, the share of the production gap (production horizon
// minus endpoint bound) the portfolio closes, and the portfolio's processor
// time as a multiple of production's. The Time column is the portfolio's.
#include <cstdint>
#include <ctime>
#include <string>

#include <benchmark/benchmark.h>

#include "codegen/exchange/schedule_entry.hpp"
#include "codegen/exchange/schedule_portfolio.hpp"
#include "tools/snapshot_gen/workload.hpp"

namespace {

using namespace vexa_codegen::exchange;

constexpr std::uint16_t tile_count = 128;

// Processor time, so that other work on a shared machine does not count.
double cpu_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Arguments: family index, transfers, seed.
void BM_Portfolio(benchmark::State &state) {
  const auto family = snapshot_gen::all_families()[static_cast<std::size_t>(state.range(0))];
  const auto problem =
      snapshot_gen::generate_phase(family, tile_count, static_cast<std::uint32_t>(state.range(1)),
                                   static_cast<std::uint64_t>(state.range(2)))
          .value();
  state.SetLabel(std::string(snapshot_gen::to_string(family)));

  const double production_start = cpu_milliseconds();
  const auto production = schedule_exchange_problem_with_priority(tile_count, problem, 0, 0);
  const double production_ms = cpu_milliseconds() - production_start;
  if (!production) {
    state.SkipWithError(production.error().to_string().c_str());
    return;
  }
  PortfolioReport report;
  double portfolio_ms = 0;
  for (auto _ : state) {
    const double start = cpu_milliseconds();
    auto kept = schedule_exchange_problem_with_portfolio(tile_count, problem, 0, 0);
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

// Every family at 400 transfers with three seeds; the cost at 2,500 and
// 20,000 transfers on the mixed and halo families.
void portfolio_arguments(benchmark::internal::Benchmark *benchmark) {
  for (std::size_t family = 0; family < snapshot_gen::all_families().size(); ++family)
    for (const std::int64_t seed : {1, 2, 3})
      benchmark->Args({static_cast<std::int64_t>(family), 400, seed});
  for (const snapshot_gen::Family family :
       {snapshot_gen::Family::Mixed, snapshot_gen::Family::Halo})
    for (const std::int64_t transfers : {2500, 20000})
      benchmark->Args({static_cast<std::int64_t>(family), transfers, 1});
}

BENCHMARK(BM_Portfolio)
    ->Apply(portfolio_arguments)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

} // namespace
