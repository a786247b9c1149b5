// Memory placement and random choices shared by the workload families.
#include "workload/phase_builder.hpp"

#include <algorithm>

namespace snapshot_gen {

// Each tile's memory cursor starts at 0. The transfer list is reserved for the whole budget,
// because add never lets it grow past that.
PhaseBuilder::PhaseBuilder(std::uint16_t tile_count, std::uint32_t transfer_budget, Random &random)
    : tile_count_(tile_count), budget_(transfer_budget), random_(random),
      memory_cursor_(tile_count, 0) {
  transfers_.reserve(transfer_budget);
}

// Rounds the tile's cursor up to `alignment`. If the payload would end past tile_memory_bytes, it
// starts over at address 0, which always fits, since maximum_words is only 16592 bytes. For
// example, cursor 10 with alignment 8 gives (10 + 7) / 8 * 8 = 16, and the cursor then moves to
// the end of this payload.
std::uint32_t PhaseBuilder::allocate(std::uint16_t tile, std::uint32_t words,
                                     std::uint32_t alignment) {
  const std::uint32_t bytes = 4 * words;
  std::uint32_t &cursor = memory_cursor_[tile];
  std::uint32_t address = (cursor + alignment - 1) / alignment * alignment;
  if (address + bytes > tile_memory_bytes)
    address = 0;
  cursor = address + bytes;
  return address;
}

// Moves the cursor by 8 to 64 bytes. A cursor pushed past the top is caught by allocate's wrap to
// 0.
void PhaseBuilder::skip(std::uint16_t tile) {
  memory_cursor_[tile] += 8 * static_cast<std::uint32_t>(random_.between(1, 8));
}

// Lengths fall into four bands with chances of 60, 25, 12 and 3 percent. The last band reaches
// maximum_words.
std::uint32_t PhaseBuilder::payload_words(bool even) {
  const std::uint64_t band = random_.below(100);
  std::uint32_t words = 0;
  if (band < 60)
    words = static_cast<std::uint32_t>(random_.between(1, 16));
  else if (band < 85)
    words = static_cast<std::uint32_t>(random_.between(17, 64));
  else if (band < 97)
    words = static_cast<std::uint32_t>(random_.between(65, 512));
  else
    words = static_cast<std::uint32_t>(random_.between(513, maximum_words));
  // Clears the low bit and raises the result to at least 4. For example, 7 becomes 6, and 1
  // becomes 4. Because maximum_words is even, the result never exceeds it.
  if (even) // at least two 64-bit items, so a paired receive has room
    words = std::max<std::uint32_t>(4, words & ~1u);
  return words;
}

std::uint16_t PhaseBuilder::any_tile() {
  return static_cast<std::uint16_t>(random_.below(tile_count_));
}

std::vector<std::uint16_t>
PhaseBuilder::distinct_tiles(std::size_t count, const std::vector<std::uint16_t> &excluded) {
  // Clamps `count` to the tiles that are not excluded, so the rejection loop below can run out of
  // candidates only if `excluded` repeats a tile.
  const std::size_t available = tile_count_ - excluded.size();
  count = std::min(count, available);
  std::vector<std::uint16_t> tiles;
  tiles.reserve(count);
  const auto taken = [&](std::uint16_t tile) {
    return std::find(excluded.begin(), excluded.end(), tile) != excluded.end() ||
           std::find(tiles.begin(), tiles.end(), tile) != tiles.end();
  };
  while (tiles.size() < count) {
    const std::uint16_t tile = any_tile();
    if (!taken(tile))
      tiles.push_back(tile);
  }
  return tiles;
}

// Draws from the first tile_count / 2 pairs. With 5 tiles it returns 0 or 2, so tile 4 is never a
// base.
std::uint16_t PhaseBuilder::pair_base() {
  return static_cast<std::uint16_t>(2 * random_.below(tile_count_ / 2));
}

// Transfers past the budget are dropped, so families may add several transfers per round without
// checking full() each time.
void PhaseBuilder::add(ExchangeScheduleTransfer transfer) {
  if (!full())
    transfers_.push_back(std::move(transfer));
}

} // namespace snapshot_gen
