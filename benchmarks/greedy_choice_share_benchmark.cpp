// Where a greedy materialisation spends its time: choosing the next transfer
// (the queue's selection with its refreshes and rebuilds, and the bookkeeping
// after a placement that readies successors) against placing it (route,
// offset search, hazard histories, builder commit). The loop is the greedy
// scheduler's own, with a clock read around each part; `choice_share` is the
// chooser's fraction of the two, the figure to keep at or below 0.2.
//
// Phases: every generated family at 20,000 transfers on the whole board,
// broadcast also at 2,500 and 5,000, and the chained worst case of the queue
// and the sender pass: 30,000 one-word transfers between the same two tiles
// whose addresses repeat every 1,000 words, so each waits for the one 1,000
// places before it and every entry shares both endpoints.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "codegen/exchange/construct/transfer_scheduler.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"
#include "codegen/exchange/testing/phase.hpp"
#include "codegen/exchange/testing/transfers.hpp"
#include "workload/workload.hpp"

namespace {

using namespace vexa_codegen::exchange;
using snapshot_gen::Family;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t board_tiles = 1472;

const test::Phase &generated(Family family, std::uint32_t transfers) {
  static std::map<std::tuple<Family, std::uint32_t>, test::Phase> cache;
  const auto key = std::make_tuple(family, transfers);
  if (const auto found = cache.find(key); found != cache.end())
    return found->second;
  const auto phase = snapshot_gen::generate_phase(family, board_tiles, transfers, 1).value();
  return cache.try_emplace(key, pending_from_problem(phase, board_tiles).value(), board_tiles)
      .first->second;
}

const test::Phase &same_two_tiles_chain() {
  constexpr std::uint32_t transfers = 30000;
  constexpr std::uint32_t address_period = 1000;
  static const test::Phase phase = [] {
    std::vector<PendingTransfer> list;
    for (std::uint32_t i = 0; i < transfers; ++i) {
      const std::uint32_t address = 4 * (i % address_period);
      list.push_back(test::pending_transfer({.index = i,
                                             .source = 0,
                                             .source_addresses = {address},
                                             .destinations = {{.tile = 1, .address = address}},
                                             .words = 1}));
    }
    return test::Phase(std::move(list), 16);
  }();
  return phase;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_GreedyChoiceShare(benchmark::State &state, const test::Phase &phase) {
  double choosing = 0;
  double placing = 0;
  std::uint64_t stale_tops = 0;
  std::uint64_t rebuilds = 0;
  for (auto _ : state) {
    MaterializedSchedule schedule =
        MaterializedSchedule::create(phase.problem.tile_count, phase.transfers);
    AppendState append_state(phase.problem.tile_count);
    auto chosen = Clock::now();
    TransferScheduler scheduler(phase.problem, GreedyPriority::Combined);
    while (const auto transfer = scheduler.select(schedule)) {
      choosing += seconds_since(chosen);
      const auto placed_at = Clock::now();
      const auto finish = schedule.append(
          phase.context(), {.transfer = *transfer, .ready = scheduler.ready_cycle(*transfer)},
          append_state);
      placing += seconds_since(placed_at);
      if (!finish) {
        state.SkipWithError(finish.error().to_string().c_str());
        return;
      }
      chosen = Clock::now();
      scheduler.placed(*transfer, *finish);
    }
    choosing += seconds_since(chosen);
    stale_tops = scheduler.stale_tops();
    rebuilds = scheduler.full_rebuilds();
    benchmark::DoNotOptimize(schedule);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["transfers"] = static_cast<double>(phase.transfers.size());
  state.counters["choosing_ms"] = 1e3 * choosing / runs;
  state.counters["placing_ms"] = 1e3 * placing / runs;
  state.counters["choice_share"] = choosing / (choosing + placing);
  state.counters["stale_tops"] = static_cast<double>(stale_tops);
  state.counters["full_rebuilds"] = static_cast<double>(rebuilds);
}

void register_all() {
  const auto add = [](const std::string &name, const test::Phase &(*phase)()) {
    benchmark::RegisterBenchmark(
        name.c_str(), [phase](benchmark::State &state) { BM_GreedyChoiceShare(state, phase()); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  };
  for (const Family family : snapshot_gen::all_families()) {
    if (family == Family::Paired64)
      continue;
    const std::string name =
        std::string("BM_GreedyChoiceShare/") + std::string(snapshot_gen::to_string(family)) + "/";
    for (const std::uint32_t transfers : {2500u, 5000u, 20000u}) {
      if (transfers != 20000 && family != Family::Broadcast)
        continue;
      benchmark::RegisterBenchmark((name + std::to_string(transfers)).c_str(),
                                   [family, transfers](benchmark::State &state) {
                                     BM_GreedyChoiceShare(state, generated(family, transfers));
                                   })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0);
    }
  }
  add("BM_GreedyChoiceShare/same-two-tiles-chain/30000", &same_two_tiles_chain);
}

const bool registered = (register_all(), true);

} // namespace
