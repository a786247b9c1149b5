// One scheduler/codegen run of the bench's width path against the plain path,
// on a generated paired-friendly phase of 2,500 transfers on all 1,472 tiles:
//
// PlainSchedule        the plain path: greedy with "combined", improvement,
//                      finishing.
// SelectWidths         `--select-widths`: the cache is emptied before every
//                      run, so each run optimises the ordinary and the paired
//                      transfer sets and keeps the shorter.
// ReplayCache          `--select-widths --replay-cache`: the recipe learned
//                      before timing is replayed.
// ReplayRelocated      the same with every address moved up by one memory
//                      element (`--relocate-by 16384`).
#include <cstdint>

#include <benchmark/benchmark.h>

#include "codegen/exchange/entry/schedule_entry.hpp"
#include "codegen/exchange/reuse/exchange_schedule_cache.hpp"
#include "codegen/exchange/testing/relocation.hpp"
#include "workload/workload.hpp"

namespace {

using namespace vexa_codegen::exchange;

constexpr std::uint16_t tile_count = 1472;

ExchangeScheduleProblem paired_friendly_phase() {
  return snapshot_gen::generate_phase(snapshot_gen::Family::PairedFriendly, tile_count, 2500, 11)
      .value();
}

// Reports the run's figures once, from its last result.
void report(benchmark::State &state, const PhysicalExchangePhase &phase) {
  state.counters["horizon"] = phase.horizon;
  state.counters["reused"] = phase.reused ? 1 : 0;
}

void PlainSchedule(benchmark::State &state) {
  const ExchangeScheduleProblem problem = paired_friendly_phase();
  PhysicalExchangePhase last;
  for (auto _ : state) {
    auto phase = schedule_exchange_problem_with_priority(tile_count, problem, 0, 0);
    if (!phase) {
      state.SkipWithError(phase.error().to_string().c_str());
      return;
    }
    last = std::move(*phase);
  }
  report(state, last);
}
BENCHMARK(PlainSchedule)->Unit(benchmark::kMillisecond)->MinTime(3);

void SelectWidths(benchmark::State &state) {
  const ExchangeScheduleProblem problem = paired_friendly_phase();
  reuse::ExchangeScheduleCache cache;
  PhysicalExchangePhase last;
  for (auto _ : state) {
    cache.clear();
    auto scheduled = cache.schedule_problem(tile_count, problem);
    if (!scheduled) {
      state.SkipWithError(scheduled.error().to_string().c_str());
      return;
    }
    last = std::move(scheduled->phase);
  }
  report(state, last);
}
BENCHMARK(SelectWidths)->Unit(benchmark::kMillisecond)->MinTime(3);

// Replays the recipe learned at the exported addresses on the problem moved
// up by `state.range(0)` bytes.
void ReplayCache(benchmark::State &state) {
  const ExchangeScheduleProblem problem = paired_friendly_phase();
  reuse::ExchangeScheduleCache cache;
  if (auto learned = cache.schedule_problem(tile_count, problem); !learned) {
    state.SkipWithError(learned.error().to_string().c_str());
    return;
  }
  const ExchangeScheduleProblem working =
      test::relocated(problem, static_cast<std::uint32_t>(state.range(0)));
  PhysicalExchangePhase last;
  for (auto _ : state) {
    auto scheduled = cache.schedule_problem(tile_count, working);
    if (!scheduled) {
      state.SkipWithError(scheduled.error().to_string().c_str());
      return;
    }
    last = std::move(scheduled->phase);
  }
  report(state, last);
}
BENCHMARK(ReplayCache)->Arg(0)->Arg(16384)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace
