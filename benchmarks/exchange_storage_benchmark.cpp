// The storage estimate of one large phase on the full board: one pass over
// transfers and destinations (two row hashes per destination) plus one pass
// over the tiles, with a fresh estimator per phase so that every row is stored
// (BM_EstimateNewPhase) or with the same phase added again so that every row
// is reused (BM_EstimateRepeatedPhase).
#include <benchmark/benchmark.h>

#include "codegen/estimate/exchange_storage.hpp"

namespace {

using vexa_codegen::exchange::ExchangeItemWidth;
using vexa_codegen::exchange::ExchangeScheduleProblem;
using vexa_codegen::exchange::ExchangeScheduleTransfer;

constexpr std::uint16_t board_tiles = 1472;

// Point-to-point transfers with every fourth a multicast to four tiles,
// senders and receivers spread over the board.
ExchangeScheduleProblem large_phase(std::uint32_t transfers) {
  ExchangeScheduleProblem problem;
  for (std::uint32_t i = 0; i < transfers; ++i) {
    ExchangeScheduleTransfer transfer;
    transfer.source = static_cast<std::uint16_t>(i * 7 % board_tiles);
    transfer.source_addresses = {16 * (i % 1024)};
    transfer.words = 1 + i % 96;
    transfer.width = ExchangeItemWidth::Word32;
    const std::uint32_t receivers = i % 4 == 0 ? 4 : 1;
    for (std::uint32_t r = 0; r < receivers; ++r)
      transfer.destinations.push_back(
          {static_cast<std::uint16_t>((transfer.source + 1 + 97 * r + i % 13) % board_tiles),
           4 * (i % 4096)});
    problem.transfers.push_back(std::move(transfer));
  }
  return problem;
}

void set_counters(benchmark::State &state, const ExchangeScheduleProblem &problem) {
  std::int64_t destinations = 0;
  for (const auto &transfer : problem.transfers)
    destinations += static_cast<std::int64_t>(transfer.destinations.size());
  state.SetItemsProcessed(state.iterations() * destinations);
}

void BM_EstimateNewPhase(benchmark::State &state) {
  const auto problem = large_phase(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state) {
    vexa_codegen::estimate::ExchangeStorageEstimator estimator(board_tiles);
    benchmark::DoNotOptimize(estimator.add_phase(problem));
  }
  set_counters(state, problem);
}
BENCHMARK(BM_EstimateNewPhase)->Arg(1000)->Arg(50000);

void BM_EstimateRepeatedPhase(benchmark::State &state) {
  const auto problem = large_phase(static_cast<std::uint32_t>(state.range(0)));
  vexa_codegen::estimate::ExchangeStorageEstimator estimator(board_tiles);
  for (auto _ : state)
    benchmark::DoNotOptimize(estimator.add_phase(problem));
  set_counters(state, problem);
}
BENCHMARK(BM_EstimateRepeatedPhase)->Arg(50000);

} // namespace
