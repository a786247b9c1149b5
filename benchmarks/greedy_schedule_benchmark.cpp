// The greedy materialisation of one generated phase on the whole board: every
// placement's route, hazard-free offset search and commit, and the queue's
// lazy refresh. Phases of 2,500, 10,000 and 40,000 transfers of the
// all-to-all, halo and mixed families show how the time per placement grows
// with the phase; the target is growth no worse than n^1.15 over that range.
// Placements are deferred (no encoding proof), as in the first greedy pass.
//
// On a fixed board a larger phase is also a denser one: more transfers per
// tile mean more stale queue keys per placement, longer sender histories for
// the offset search to step over and longer memory histories. The
// fixed-density runs grow the board with the phase (one tile per 27
// transfers, the whole board at 40,000) to separate the two effects.
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "codegen/exchange/construct/greedy_scheduler.hpp"
#include "codegen/exchange/testing/phase.hpp"
#include "workload/workload.hpp"

namespace {

using namespace vexa_codegen::exchange;
using snapshot_gen::Family;

constexpr std::uint16_t board_tiles = 1472;

// A generated phase with everything the greedy scheduler reads, built once
// per (family, size) and kept for every benchmark that asks for it.
const test::Phase &prepared(Family family, std::uint32_t transfers, std::uint16_t tile_count) {
  static std::map<std::tuple<Family, std::uint32_t, std::uint16_t>, test::Phase> cache;
  const auto key = std::make_tuple(family, transfers, tile_count);
  if (const auto found = cache.find(key); found != cache.end())
    return found->second;
  const auto generated = snapshot_gen::generate_phase(family, tile_count, transfers, 1).value();
  return cache.try_emplace(key, pending_from_problem(generated, tile_count).value(), tile_count)
      .first->second;
}

void run_greedy(benchmark::State &state, const test::Phase &phase) {
  std::uint32_t horizon = 0;
  for (auto _ : state) {
    auto schedule =
        materialize_greedy_schedule_impl({phase.topology, phase.problem, phase.receive},
                                         IncrementalValidation::Off, GreedyPriority::Combined);
    if (!schedule) {
      state.SkipWithError(schedule.error().to_string().c_str());
      return;
    }
    horizon = schedule->horizon;
    benchmark::DoNotOptimize(schedule);
  }
  const auto placements = static_cast<double>(phase.transfers.size());
  state.counters["transfers"] = placements;
  state.counters["tiles"] = phase.tile_count;
  state.counters["horizon"] = horizon;
  // Seconds per placement, shown by the library in its own time unit.
  state.counters["per_placement"] = benchmark::Counter(
      placements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(phase.transfers.size()));
}

void BM_GreedySchedule(benchmark::State &state, Family family) {
  run_greedy(state, prepared(family, static_cast<std::uint32_t>(state.range(0)), board_tiles));
}

void BM_GreedyScheduleFixedDensity(benchmark::State &state, Family family) {
  const auto transfers = static_cast<std::uint32_t>(state.range(0));
  const auto tiles = static_cast<std::uint16_t>(transfers * board_tiles / 40000);
  run_greedy(state, prepared(family, transfers, tiles));
}

void sizes(benchmark::internal::Benchmark *benchmark) {
  benchmark->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

BENCHMARK_CAPTURE(BM_GreedySchedule, all_to_all, Family::AllToAll)->Apply(sizes);
BENCHMARK_CAPTURE(BM_GreedySchedule, halo, Family::Halo)->Apply(sizes);
BENCHMARK_CAPTURE(BM_GreedySchedule, mixed, Family::Mixed)->Apply(sizes);
BENCHMARK_CAPTURE(BM_GreedyScheduleFixedDensity, halo, Family::Halo)->Apply(sizes);
BENCHMARK_CAPTURE(BM_GreedyScheduleFixedDensity, mixed, Family::Mixed)->Apply(sizes);

} // namespace
