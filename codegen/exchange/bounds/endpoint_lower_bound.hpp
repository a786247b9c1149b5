// A lower bound on any schedule of a phase from its busiest endpoint: a tile
// sends at most one item and receives at most one item per cycle, so no
// schedule is shorter than the most items one tile must send or receive.
#pragma once

#include <cstdint>
#include <span>

#include "codegen/exchange/problem/pending_transfer.hpp"

namespace vexa_codegen::exchange {

// The largest send or receive item count of any tile (the paired partner
// sends with its source), clamped to 32 bits; 0 without transfers or tiles.
std::uint32_t endpoint_work_lower_bound(std::span<const PendingTransfer> transfers,
                                        std::uint16_t tile_count);

} // namespace vexa_codegen::exchange
