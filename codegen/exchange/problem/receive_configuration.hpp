// Which tiles of a phase receive exactly one single-destination transfer. Such
// a tile is a point receiver: its one transfer is routed point-to-point and
// its receive address is the phase's incoming base for the tile, so its
// receive instructions need no patched address.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"

namespace vexa_codegen::exchange {

struct ReceiveConfiguration {
  // Per tile: how many destinations, over every transfer, name the tile.
  std::vector<std::uint64_t> receive_counts;
  // Per tile: the byte address of a point receiver's one destination, 0 for
  // every other tile.
  std::vector<std::uint32_t> receive_bases;

  friend bool operator==(const ReceiveConfiguration &, const ReceiveConfiguration &) = default;
};

// Fails with `InvalidDestination` when a destination names a tile outside the
// phase.
LoweringResult<ReceiveConfiguration>
receive_configuration(std::span<const PendingTransfer> transfers, std::uint16_t tile_count);

} // namespace vexa_codegen::exchange
