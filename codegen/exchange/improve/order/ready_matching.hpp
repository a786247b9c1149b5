// Maximum matching between sending and receiving tiles over the transfers
// ready at the front of their queues, by Hopcroft-Karp phases: a breadth-first
// layering from the unmatched senders, then depth-first augmenting paths that
// only step from one layer to the next. The matching wave order runs one such
// matching per wave, so that in a wave each tile sends at most once and
// receives at most once.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"

namespace vexa_codegen::exchange::order {

// The layer of a sender that no layering reached.
inline constexpr std::uint64_t unreached_layer = std::numeric_limits<std::uint64_t>::max();

// One wave's matching, indexed by tile. Created fresh for every wave.
struct ReadyMatching {
  // Per sending tile, the transfer it sends in the wave.
  std::vector<std::optional<std::uint32_t>> sender_match;
  // Per receiving tile, the tile that sends to it in the wave.
  std::vector<std::optional<std::uint16_t>> receiver_match;
  // Per sending tile, its breadth-first layer.
  std::vector<std::uint64_t> layer;

  explicit ReadyMatching(std::uint16_t tile_count)
      : sender_match(tile_count), receiver_match(tile_count), layer(tile_count, unreached_layer) {}
};

// Looks for an augmenting path from `sender` through the heads (per sending
// tile, its offered transfers, each to a distinct destination tile), stepping
// only to matched senders exactly one layer deeper. On success the path's
// matches are flipped; a sender from which no path leads is marked unreached.
bool augment_ready_matching(std::uint16_t sender, std::span<const PendingTransfer> transfers,
                            const std::vector<std::vector<std::uint32_t>> &heads,
                            std::vector<std::optional<std::uint32_t>> &sender_match,
                            std::vector<std::optional<std::uint16_t>> &receiver_match,
                            std::vector<std::uint64_t> &layer);

// Grows `matching` to a maximum matching between `senders` (in the order in
// which they are tried) and the destination tiles of their heads.
void maximum_ready_matching(std::span<const std::uint16_t> senders,
                            std::span<const PendingTransfer> transfers,
                            const std::vector<std::vector<std::uint32_t>> &heads,
                            ReadyMatching &matching);

} // namespace vexa_codegen::exchange::order
