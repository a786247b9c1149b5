// The portfolio on a pool of workers against the production run: for one
// generated phase per family and size, the wall time (least of three runs)
// and the processor time (all threads, least of three) of a portfolio run
// with the given number of jobs, each as a multiple of the production run's,
// and what the candidates cost one by one: the longest single run (the
// label names it) bounds the wall time no number of cores gets under, so
// `manyCoreWallRatio` is the wall ratio with a worker for every run — the
// longest run plus the work that stays on the calling thread (the phase's
// inputs, the tight bound, judging and finishing the kept schedule).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "benchmarks/cpu_milliseconds.hpp"

#include "codegen/exchange/entry/candidate_runs.hpp"
#include "codegen/exchange/entry/schedule_entry.hpp"
#include "codegen/exchange/entry/schedule_portfolio.hpp"
#include "codegen/exchange/improve/improve_pending_schedule.hpp"
#include "codegen/exchange/problem/phase_inputs.hpp"
#include "workload/workload.hpp"

namespace {

using namespace vexa_codegen::exchange;

double wall_milliseconds() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Cost {
  double wall = 0;
  double cpu = 0;
};

// The least wall and the least processor time of three calls of `run`.
template <typename Run> Cost least_of_three(Run &&run) {
  Cost least{.wall = 1e300, .cpu = 1e300};
  for (int i = 0; i < 3; ++i) {
    const double wall = wall_milliseconds();
    const double cpu = cpu_milliseconds();
    run();
    least.cpu = std::min(least.cpu, cpu_milliseconds() - cpu);
    least.wall = std::min(least.wall, wall_milliseconds() - wall);
  }
  return least;
}

struct LongestCandidate {
  std::string name;
  double cpu = 0;
  double all = 0;
};

// Every candidate alone, one after the other, on the calling thread.
LongestCandidate candidate_costs(std::uint16_t tile_count, const ExchangeScheduleProblem &problem) {
  const auto inputs = phase_inputs(tile_count, problem).value();
  const PhaseContext phase = inputs.context();
  const auto profiles =
      profile_transfers(phase.topology, phase.problem.transfers, phase.receive, tile_count);
  LongestCandidate longest;
  for (const FirstScheduleStrategy &candidate : portfolio_candidates(GreedyStrategy{})) {
    const double start = cpu_milliseconds();
    IncrementalValidation validation = IncrementalValidation::Off;
    auto first = candidate_schedule(phase,
                                    profiles ? std::span<const TransferProfile>(*profiles)
                                             : std::span<const TransferProfile>(),
                                    candidate, validation);
    if (first)
      benchmark::DoNotOptimize(improve_pending_schedule(phase, *std::move(first)).schedule.horizon);
    const double cost = cpu_milliseconds() - start;
    longest.all += cost;
    if (cost > longest.cpu)
      longest = {.name = strategy_name(candidate), .cpu = cost, .all = longest.all};
  }
  return longest;
}

// Arguments: family index, transfers, tiles, jobs.
void BM_PortfolioJobs(benchmark::State &state) {
  const auto family = snapshot_gen::all_families()[static_cast<std::size_t>(state.range(0))];
  const auto tile_count = static_cast<std::uint16_t>(state.range(2));
  const auto problem = snapshot_gen::generate_phase(family, tile_count,
                                                    static_cast<std::uint32_t>(state.range(1)), 1)
                           .value();
  const WorkerCount jobs(static_cast<std::uint32_t>(state.range(3)));

  const Cost production = least_of_three([&] {
    benchmark::DoNotOptimize(schedule_exchange_problem_with_priority(tile_count, problem, 0, 0));
  });
  Cost portfolio;
  for (auto _ : state)
    portfolio = least_of_three([&] {
      benchmark::DoNotOptimize(
          schedule_exchange_problem_with_portfolio(tile_count, problem, GreedyStrategy{}, jobs));
    });
  const LongestCandidate longest = candidate_costs(tile_count, problem);
  // What a run does besides production and the candidates, all on the
  // calling thread: with one job, the processor time left over.
  const Cost alone = least_of_three([&] {
    benchmark::DoNotOptimize(schedule_exchange_problem_with_portfolio(
        tile_count, problem, GreedyStrategy{}, WorkerCount(1)));
  });
  const double serial = std::max(0.0, alone.cpu - production.cpu - longest.all);

  state.SetLabel(std::string(snapshot_gen::to_string(family)) + " longest=" + longest.name);
  state.counters["productionMs"] = production.wall;
  state.counters["portfolioMs"] = portfolio.wall;
  state.counters["wallRatio"] = portfolio.wall / production.wall;
  state.counters["cpuRatio"] = portfolio.cpu / production.cpu;
  state.counters["longestCandidateRatio"] = longest.cpu / production.cpu;
  state.counters["manyCoreWallRatio"] =
      (std::max(production.cpu, longest.cpu) + serial) / production.cpu;
}

// Every family on 128 tiles with 400 transfers and on the whole board with
// 2,500, with one job and with two.
void jobs_arguments(benchmark::internal::Benchmark *benchmark) {
  for (const auto &[transfers, tiles] : {std::pair<std::int64_t, std::int64_t>{400, 128},
                                         std::pair<std::int64_t, std::int64_t>{2500, 1472}})
    for (std::size_t family = 0; family < snapshot_gen::all_families().size(); ++family)
      for (const std::int64_t jobs : {1, 2})
        benchmark->Args({static_cast<std::int64_t>(family), transfers, tiles, jobs});
}

BENCHMARK(BM_PortfolioJobs)
    ->Apply(jobs_arguments)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace
