// Building a phase's scheduling problem: checking and converting the snapshot
// transfers, then finding the memory dependencies. The phases have 60,000
// transfers whose spans overlap heavily inside a 64 KiB window of every tile,
// spread over the whole board or crowded onto 16 tiles (thousands of accesses
// and segments per tile). The dependency scan is linear in the covered
// segments plus the sorts, never pairwise over transfers.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"

namespace {

using namespace vexa_codegen::exchange;

constexpr std::size_t transfer_count = 60000;

ExchangeScheduleProblem overlapping_phase(std::uint16_t tile_count) {
  std::mt19937 random(1234);
  const auto below = [&](std::uint32_t bound) {
    return static_cast<std::uint32_t>(random() % bound);
  };
  const auto window_address = [&] { return 8 * below(0x2000); };
  ExchangeScheduleProblem problem{.phase = 1, .transfers = {}};
  for (std::size_t i = 0; i < transfer_count; ++i) {
    ExchangeScheduleTransfer transfer;
    transfer.source = static_cast<std::uint16_t>(below(tile_count));
    transfer.words = 2 * (1 + below(32));
    transfer.width = below(4) == 0 ? ExchangeItemWidth::Paired64 : ExchangeItemWidth::Word32;
    transfer.source_addresses.resize(1 + below(2));
    for (auto &address : transfer.source_addresses)
      address = window_address();
    const std::uint32_t destinations = 1 + below(4);
    for (std::uint32_t d = 0; d < destinations; ++d) {
      const auto tile = static_cast<std::uint16_t>((transfer.source + 1 + d) % tile_count);
      transfer.destinations.push_back({tile, window_address()});
    }
    problem.transfers.push_back(std::move(transfer));
  }
  return problem;
}

void BM_PendingFromProblem(benchmark::State &state) {
  const auto tile_count = static_cast<std::uint16_t>(state.range(0));
  const auto problem = overlapping_phase(tile_count);
  for (auto _ : state) {
    auto pending = pending_from_problem(problem, tile_count);
    benchmark::DoNotOptimize(pending);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * transfer_count));
}

void BM_SchedulingProblemCreate(benchmark::State &state) {
  const auto tile_count = static_cast<std::uint16_t>(state.range(0));
  const auto pending = pending_from_problem(overlapping_phase(tile_count), tile_count).value();
  std::size_t edges = 0;
  for (auto _ : state) {
    auto problem = SchedulingProblem::create(pending, tile_count);
    edges = 0;
    for (const auto &predecessors : problem.predecessors)
      edges += predecessors.size();
    benchmark::DoNotOptimize(problem);
  }
  state.counters["transfers"] = static_cast<double>(pending.size());
  state.counters["edges"] = static_cast<double>(edges);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * transfer_count));
}

BENCHMARK(BM_PendingFromProblem)->Arg(1472)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SchedulingProblemCreate)->Arg(1472)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
