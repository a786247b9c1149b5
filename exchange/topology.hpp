// The hardware model of the exchange fabric for one phase: the map from
// logical tile numbers (as snapshots and the scheduler number tiles) to
// physical tile ids, and the constructors that assemble the instruction rows
// of one transfer from the fabric timing between its endpoints.
//
// A topology is immutable once built. The Z410 board maps its 1472 tiles as
// `z410` describes; a phase of n tiles uses the first n entries of that map.
#pragma once

#include "exchange/exchange_error.hpp"
#include "exchange/fabric_timing.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vexa_exchange {

class Topology {
public:
  static constexpr std::uint32_t z410_tile_count = 1472;

  // The Z410 logical-to-physical map, indexed by logical tile.
  static std::span<const std::uint16_t, z410_tile_count> z410_physical_ids();

  // The whole 1472-tile Z410 board.
  static Topology z410();

  // Takes ownership of a logical-to-physical map (the fabric model's
  // `Topology::new`). Fails with `ReceiverSet` when the list is empty or names
  // a physical tile twice.
  static ExchangeResult<Topology> create(std::vector<std::uint16_t> physical_ids);

  std::uint32_t tile_count() const { return static_cast<std::uint32_t>(physical_ids_.size()); }
  bool contains(std::uint16_t tile) const { return tile < physical_ids_.size(); }
  std::span<const std::uint16_t> physical_ids() const { return physical_ids_; }

  // Physical id of a logical tile; `Tile`(tile) when it is out of range.
  ExchangeResult<std::uint16_t> physical(std::uint16_t tile) const;

  // The logical tile whose physical id differs from `tile`'s only in the
  // partner bit: the other half of a paired (64-bit) transfer. `Tile`(tile)
  // when the tile is out of range or its partner is not in this topology.
  ExchangeResult<std::uint16_t> paired_logical(std::uint16_t tile) const;

private:
  explicit Topology(std::vector<std::uint16_t> physical_ids);

  // Logical tile of a physical id, if the id is mapped.
  std::optional<std::uint16_t> logical_of(std::uint16_t physical) const;

  std::vector<std::uint16_t> physical_ids_;
  // (physical id, logical tile), sorted by physical id, for reverse lookups.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> by_physical_;
};

} // namespace vexa_exchange
