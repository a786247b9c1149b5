// Cost of assembling one transfer's rows, as the scheduler pays it once per
// placement attempt: a point-to-point transfer, an ordinary multicast to a
// growing receiver list, and a paired multicast to a growing number of
// partner pairs. Logging is off, as in a plain bench run.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "exchange/fabric/topology.hpp"

namespace {

using vexa_exchange::Topology;

// Cycles through many sender/receiver pairs so the fabric timing is not a
// single cached value.
void BM_PointToPoint(benchmark::State &state) {
  const Topology z410 = Topology::z410();
  const auto count = static_cast<std::uint32_t>(state.range(0));
  std::uint16_t sender = 0;
  for (auto _ : state) {
    const auto receiver = static_cast<std::uint16_t>((sender * 37 + 11) % 1472);
    auto exchange = z410.point_to_point(sender, receiver == sender ? 0 : receiver, count);
    benchmark::DoNotOptimize(exchange);
    sender = static_cast<std::uint16_t>((sender + 1) % 1472);
  }
}
BENCHMARK(BM_PointToPoint)->Arg(10)->Arg(4148);

// Receivers spread over the board: every (1472 / n)th tile, sender 5.
std::vector<std::uint16_t> spread(std::int64_t receivers) {
  std::vector<std::uint16_t> tiles;
  const auto stride = static_cast<std::uint16_t>(1472 / receivers);
  for (std::uint16_t t = 0; tiles.size() < static_cast<std::size_t>(receivers); t += stride)
    tiles.push_back(t);
  return tiles;
}

void BM_Multicast(benchmark::State &state) {
  const Topology z410 = Topology::z410();
  const auto receivers = spread(state.range(0));
  for (auto _ : state) {
    auto exchange = z410.multicast(5, receivers, 100, 0);
    benchmark::DoNotOptimize(exchange);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Multicast)->Arg(1)->Arg(8)->Arg(32)->Arg(64)->Arg(1472);

// Partner pairs spread over the board, sender 5.
void BM_PairedMulticast(benchmark::State &state) {
  const Topology z410 = Topology::z410();
  std::vector<std::uint16_t> receivers;
  for (std::uint16_t even : spread(state.range(0))) {
    const auto pair = static_cast<std::uint16_t>(even & ~1u);
    receivers.push_back(pair);
    receivers.push_back(static_cast<std::uint16_t>(pair + 1));
  }
  for (auto _ : state) {
    auto exchange = z410.paired_multicast(5, receivers, 100);
    benchmark::DoNotOptimize(exchange);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(receivers.size()));
}
BENCHMARK(BM_PairedMulticast)->Arg(1)->Arg(4)->Arg(16)->Arg(32)->Arg(736);

} // namespace
