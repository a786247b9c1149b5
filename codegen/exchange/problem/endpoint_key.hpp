// The endpoints that make transfers interchangeable for ordering: the source,
// the paired partner and the destination tiles. The greedy queue groups ready
// transfers by it, the stream waves cut streams by it and the repair search
// groups its candidates by it; the last compares destinations as a set, the
// others in the transfer's own order.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"

namespace vexa_codegen::exchange {

// How a key lists the destination tiles.
enum class DestinationOrder : std::uint8_t {
  AsListed, // the transfer's own order
  Sorted,   // ascending, so that the same set of tiles gives one key
};

// `Tiles` is a vector of tile numbers; searches that build many keys give it
// an arena allocator. Keys compare by source, partner, then tiles.
template <typename Tiles> struct BasicEndpointKey {
  std::uint16_t source = 0;
  std::optional<std::uint16_t> partner;
  Tiles destination_tiles;

  friend auto operator<=>(const BasicEndpointKey &, const BasicEndpointKey &) = default;
  friend bool operator==(const BasicEndpointKey &, const BasicEndpointKey &) = default;
};

using EndpointKey = BasicEndpointKey<std::vector<std::uint16_t>>;

// The transfer's key, its tiles listed into `tiles` (empty, carrying the
// allocator to use).
template <typename Tiles = std::vector<std::uint16_t>>
BasicEndpointKey<Tiles> endpoint_key(const PendingTransfer &transfer, DestinationOrder order,
                                     Tiles tiles = {}) {
  tiles.reserve(transfer.destinations.size());
  for (const ExchangeScheduleDestination &destination : transfer.destinations)
    tiles.push_back(destination.tile);
  if (order == DestinationOrder::Sorted)
    std::ranges::sort(tiles);
  return {.source = transfer.source,
          .partner = transfer.partner,
          .destination_tiles = std::move(tiles)};
}

// The order of the two transfers' `DestinationOrder::AsListed` keys, read
// from the transfers without building the keys.
inline std::strong_ordering listed_endpoint_order(const PendingTransfer &a,
                                                  const PendingTransfer &b) {
  if (const auto by_source = a.source <=> b.source; by_source != 0)
    return by_source;
  if (const auto by_partner = a.partner <=> b.partner; by_partner != 0)
    return by_partner;
  return std::lexicographical_compare_three_way(
      a.destinations.begin(), a.destinations.end(), b.destinations.begin(), b.destinations.end(),
      [](const ExchangeScheduleDestination &x, const ExchangeScheduleDestination &y) {
        return x.tile <=> y.tile;
      });
}

} // namespace vexa_codegen::exchange
