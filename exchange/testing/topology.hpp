// The topology of a phase of the first tiles of the Z410 map, the board every
// test phase and benchmark phase runs on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "exchange/fabric/topology.hpp"
#include "runtime/invariant.hpp"

namespace vexa_exchange::test {

// Logical tiles 0 to `tile_count` - 1, mapped to the first entries of the
// Z410 map; logical tiles 2k and 2k + 1 are partners.
inline Topology first_tiles(std::uint16_t tile_count) {
  const auto ids = Topology::z410_physical_ids().first(tile_count);
  auto topology = Topology::create({ids.begin(), ids.end()});
  VEXA_INVARIANT(topology.has_value(), "test topology builds");
  return *std::move(topology);
}

} // namespace vexa_exchange::test
