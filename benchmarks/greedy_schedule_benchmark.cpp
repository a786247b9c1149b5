// The greedy materialisation of one generated phase on the whole board: every
// placement's route, hazard-free offset search and commit, and the queue's
// lazy refresh. Phases of 2,500, 10,000 and 40,000 transfers of the
// all-to-all, halo and mixed families show how the time per placement grows
// with the phase; the target is growth no worse than n^1.15 over that range.
// Placements are deferred (no encoding proof), as in the first greedy pass.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "codegen/exchange/greedy_scheduler.hpp"
#include "tools/snapshot_gen/workload.hpp"

namespace {

using namespace vexa_codegen::exchange;
using snapshot_gen::Family;

constexpr std::uint16_t board_tiles = 1472;

// A generated phase with everything the greedy scheduler reads, built once
// per (family, size) and kept for every benchmark that asks for it.
struct PreparedPhase {
  vexa_exchange::Topology topology = vexa_exchange::Topology::z410();
  std::vector<PendingTransfer> transfers;
  ReceiveConfiguration receive;
  SchedulingProblem problem;
};

const PreparedPhase &prepared(Family family, std::uint32_t transfers) {
  static std::map<std::pair<Family, std::uint32_t>, PreparedPhase> cache;
  const auto key = std::make_pair(family, transfers);
  if (const auto found = cache.find(key); found != cache.end())
    return found->second;
  snapshot_gen::WorkloadOptions options;
  options.tile_count = board_tiles;
  options.transfers_per_phase = transfers;
  options.phase_count = 1;
  options.family = family;
  const auto snapshot = snapshot_gen::generate_snapshot(options).value();
  PreparedPhase &phase = cache[key];
  phase.transfers = pending_from_problem(snapshot.phases.front(), board_tiles).value();
  phase.receive = receive_configuration(phase.transfers, board_tiles).value();
  phase.problem = SchedulingProblem::create(phase.transfers, board_tiles);
  return phase;
}

void BM_GreedySchedule(benchmark::State &state, Family family) {
  const PreparedPhase &phase = prepared(family, static_cast<std::uint32_t>(state.range(0)));
  std::uint32_t horizon = 0;
  for (auto _ : state) {
    auto schedule = materialize_greedy_schedule_impl(phase.topology, phase.problem, phase.receive,
                                                     false, GreedyPriority::Combined);
    if (!schedule) {
      state.SkipWithError(schedule.error().to_string().c_str());
      return;
    }
    horizon = schedule->horizon;
    benchmark::DoNotOptimize(schedule);
  }
  const auto placements = static_cast<double>(phase.transfers.size());
  state.counters["transfers"] = placements;
  state.counters["horizon"] = horizon;
  // Seconds per placement, shown by the library in its own time unit.
  state.counters["per_placement"] = benchmark::Counter(
      placements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(phase.transfers.size()));
}

void sizes(benchmark::internal::Benchmark *benchmark) {
  benchmark->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

BENCHMARK_CAPTURE(BM_GreedySchedule, all_to_all, Family::AllToAll)->Apply(sizes);
BENCHMARK_CAPTURE(BM_GreedySchedule, halo, Family::Halo)->Apply(sizes);
BENCHMARK_CAPTURE(BM_GreedySchedule, mixed, Family::Mixed)->Apply(sizes);

} // namespace
