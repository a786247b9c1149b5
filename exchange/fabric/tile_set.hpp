// A sorted copy of a receiver list, for the distinctness and membership tests
// the multicast constructors make. Lists of up to 32 tiles (nearly every
// transfer) are sorted in place without allocating.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vexa_exchange {

class SortedTiles {
public:
  explicit SortedTiles(std::span<const std::uint16_t> tiles) {
    if (tiles.size() <= inline_.size()) {
      std::copy(tiles.begin(), tiles.end(), inline_.begin());
      tiles_ = std::span<std::uint16_t>(inline_.data(), tiles.size());
    } else {
      heap_.assign(tiles.begin(), tiles.end());
      tiles_ = heap_;
    }
    std::sort(tiles_.begin(), tiles_.end());
  }
  SortedTiles(const SortedTiles &) = delete;
  SortedTiles &operator=(const SortedTiles &) = delete;

  bool has_duplicates() const {
    return std::adjacent_find(tiles_.begin(), tiles_.end()) != tiles_.end();
  }
  bool contains(std::uint16_t tile) const {
    return std::binary_search(tiles_.begin(), tiles_.end(), tile);
  }
  // The largest tile; the list must not be empty.
  std::uint16_t back() const { return tiles_.back(); }

private:
  std::array<std::uint16_t, 32> inline_{};
  std::vector<std::uint16_t> heap_;
  std::span<std::uint16_t> tiles_;
};

} // namespace vexa_exchange
