// Per-tile send and receive counters are 64-bit so that a phase of many long
// transfers cannot wrap; only the final bound is clamped to a cycle count.
#include "codegen/exchange/bounds/endpoint_lower_bound.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "runtime/checked.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {

std::uint32_t endpoint_work_lower_bound(std::span<const PendingTransfer> transfers,
                                        std::uint16_t tile_count) {
  std::vector<std::uint64_t> sent(tile_count), received(tile_count);
  const auto add = [&](std::vector<std::uint64_t> &counters, std::uint16_t tile,
                       std::uint64_t items) {
    VEXA_INVARIANT(tile < tile_count, "transfer tiles fit tile count");
    counters[tile] = vexa_runtime::saturating_add(counters[tile], items);
  };
  for (const auto &transfer : transfers) {
    const std::uint64_t items = transfer.items();
    add(sent, transfer.source, items);
    if (transfer.partner)
      add(sent, *transfer.partner, items);
    for (const auto &destination : transfer.destinations)
      add(received, destination.tile, items);
  }
  std::uint64_t bound = 0;
  for (std::uint16_t tile = 0; tile < tile_count; ++tile)
    bound = std::max({bound, sent[tile], received[tile]});
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(bound, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace vexa_codegen::exchange
