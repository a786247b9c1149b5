// The fingerprint by which the recipe cache recognises a phase it has seen:
// a hash of the phase's shape (tiles, senders, lengths, receivers) that
// leaves out every address, so a relocated phase keeps its fingerprint. It
// only lives in memory and is compared within one run.
#pragma once

#include <cstdint>
#include <span>

#include "codegen/exchange/problem/pending_transfer.hpp"

namespace vexa_codegen::exchange::reuse {

// SipHash-1-3 with the zero key over the little-endian bytes: the tile count
// (2 bytes), the transfer count (8), then per transfer its source (2), words
// (4), number of source addresses (8), number of destinations (8) and each
// destination tile (2).
std::uint64_t phase_fingerprint(std::span<const PendingTransfer> transfers,
                                std::uint16_t tile_count);

} // namespace vexa_codegen::exchange::reuse
