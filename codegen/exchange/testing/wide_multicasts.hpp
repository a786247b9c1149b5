// A phase of wide multicasts from many senders: every transfer goes from a
// random tile to half of the other tiles, so nearly every pair of transfers
// shares receivers, which take them in one order with the fabric's latency
// differences between them. The per-tile bounds see little of that; the
// conflict bounds see it all.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/exchange/snapshot/snapshot.hpp"
#include "workload/random.hpp"

namespace vexa_codegen::exchange::test {

// `transfers` transfers of 1 to `max_words` words on `tile_count` tiles
// (at least 4), each to tile_count / 2 - 1 or tile_count / 2 receivers;
// every tile's sends and receives lie side by side from address 0.
inline ExchangeScheduleProblem wide_multicasts(std::uint16_t tile_count, std::uint32_t transfers,
                                               std::uint32_t max_words, std::uint64_t seed) {
  snapshot_gen::Random random(seed);
  std::vector<std::uint32_t> next_address(tile_count, 0);
  const auto allocate = [&](std::uint16_t tile, std::uint32_t words) {
    const std::uint32_t address = next_address[tile];
    next_address[tile] += 4 * words;
    return address;
  };
  ExchangeScheduleProblem problem{.phase = 0, .transfers = {}};
  for (std::uint32_t t = 0; t < transfers; ++t) {
    const auto source = static_cast<std::uint16_t>(random.below(tile_count));
    const auto words = static_cast<std::uint32_t>(random.between(1, max_words));
    std::vector<std::uint16_t> others;
    for (std::uint16_t tile = 0; tile < tile_count; ++tile)
      if (tile != source)
        others.push_back(tile);
    // A partial shuffle picks the receivers.
    const std::size_t receivers = tile_count / 2 - random.below(2);
    std::vector<ExchangeScheduleDestination> destinations;
    for (std::size_t i = 0; i < receivers; ++i) {
      std::swap(others[i], others[i + random.below(others.size() - i)]);
      destinations.push_back({.tile = others[i], .address = allocate(others[i], words)});
    }
    problem.transfers.push_back({.source = source,
                                 .source_addresses = {allocate(source, words)},
                                 .destinations = std::move(destinations),
                                 .words = words,
                                 .width = ExchangeItemWidth::Word32});
  }
  return problem;
}

} // namespace vexa_codegen::exchange::test
