// Every tile's encoded and checked program for one phase, as `finish` of the
// phase program builder yields it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vexa_exchange {

struct FinishedPhase {
  // Per tile, its program words; nothing for a tile with horizon 0.
  std::vector<std::optional<std::vector<std::uint32_t>>> programs;
  // Per tile, the cycle by which everything placed on it has finished.
  std::vector<std::uint32_t> tile_horizons;
  // The largest tile horizon, 0 for no tiles.
  std::uint32_t horizon = 0;

  friend bool operator==(const FinishedPhase &, const FinishedPhase &) = default;
};

} // namespace vexa_exchange
