// A hash of a phase's shape (tiles, senders, lengths, receivers) that leaves
// out every address, so a relocated phase keeps its fingerprint. The recipe
// cache recognises a phase it has seen by it, and the portfolio's shuffled
// list schedules draw their tie-breaks from it, so they are the same on every
// run and every build.
#pragma once

#include <cstdint>
#include <span>

#include "codegen/exchange/problem/pending_transfer.hpp"

namespace vexa_codegen::exchange {

// SipHash-1-3 with the zero key over the little-endian bytes: the tile count
// (2 bytes), the transfer count (8), then per transfer its source (2), words
// (4), number of source addresses (8), number of destinations (8) and each
// destination tile (2).
std::uint64_t phase_fingerprint(std::span<const PendingTransfer> transfers,
                                std::uint16_t tile_count);

} // namespace vexa_codegen::exchange
