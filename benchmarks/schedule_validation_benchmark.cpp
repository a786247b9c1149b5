// Validating a finished phase against scheduling it. The bench validates
// every scheduling run, so validation must stay a small fraction of the run
// it checks: at most a tenth of it.
//
// Both benchmarks take the same generated phase on the 1472-tile board:
// argument 0 is the workload family (0 mixed, 1 all-to-all, 2 halo,
// 3 broadcast), argument 1 the number of transfers. BM_ScheduleEntry is one
// greedy run of the entry point (first schedule, improvement, finish);
// BM_ValidateSchedule validates that run's result.
#include <cstdint>
#include <map>
#include <utility>

#include <benchmark/benchmark.h>

#include "codegen/exchange/entry/schedule_entry.hpp"
#include "codegen/exchange/validate/schedule_validation.hpp"
#include "runtime/invariant.hpp"
#include "workload/workload.hpp"

namespace {

using namespace vexa_codegen::exchange;

constexpr std::uint16_t board_tiles = 1472;
constexpr snapshot_gen::Family families[] = {
    snapshot_gen::Family::Mixed, snapshot_gen::Family::AllToAll, snapshot_gen::Family::Halo,
    snapshot_gen::Family::Broadcast};

const ExchangeScheduleProblem &generated_phase(const benchmark::State &state) {
  static std::map<std::pair<std::int64_t, std::int64_t>, ExchangeScheduleProblem> phases;
  const auto key = std::pair(state.range(0), state.range(1));
  auto found = phases.find(key);
  if (found == phases.end()) {
    auto phase = snapshot_gen::generate_phase(families[state.range(0)], board_tiles,
                                              static_cast<std::uint32_t>(state.range(1)), 1);
    VEXA_INVARIANT(phase.has_value(), "benchmark phase generates");
    found = phases.emplace(key, std::move(*phase)).first;
  }
  return found->second;
}

void label(benchmark::State &state) {
  state.SetLabel(std::string(to_string(families[state.range(0)])));
}

void BM_ScheduleEntry(benchmark::State &state) {
  const ExchangeScheduleProblem &problem = generated_phase(state);
  for (auto _ : state) {
    auto phase = schedule_exchange_problem_with_priority(board_tiles, problem, 0, 0);
    VEXA_INVARIANT(phase.has_value(), "benchmark phase schedules");
    benchmark::DoNotOptimize(phase);
  }
  label(state);
}

void BM_ValidateSchedule(benchmark::State &state) {
  const ExchangeScheduleProblem &problem = generated_phase(state);
  const auto phase = schedule_exchange_problem_with_priority(board_tiles, problem, 0, 0);
  VEXA_INVARIANT(phase.has_value(), "benchmark phase schedules");
  for (auto _ : state) {
    auto valid = validate_exchange_schedule(board_tiles, problem, *phase);
    VEXA_INVARIANT(valid.has_value(), "benchmark phase validates");
    benchmark::DoNotOptimize(valid);
  }
  label(state);
}

void phase_arguments(benchmark::internal::Benchmark *benchmark) {
  for (std::int64_t family = 0; family < 4; ++family)
    for (const std::int64_t transfers : {2500, 20000})
      benchmark->Args({family, transfers});
  benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ScheduleEntry)->Apply(phase_arguments);
BENCHMARK(BM_ValidateSchedule)->Apply(phase_arguments);

} // namespace
