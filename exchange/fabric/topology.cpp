// The tile map of a topology: the Z410 board's map, construction from a
// caller's map, and the lookups between logical tiles and physical ids.
#include "exchange/fabric/topology.hpp"

#include "runtime/invariant.hpp"

#include <algorithm>
#include <array>

namespace vexa_exchange {
namespace {

// Logical tiles run across the columns in strips of 46, two partner tiles per
// column. A group holds two strips: the first in half 0 with the columns
// ascending, the second in half 1 running back down, so that consecutive
// logical tiles stay neighbours on the fabric.
constexpr std::uint16_t z410_physical_id(std::uint32_t logical) {
  const std::uint32_t strip = logical / 46;
  const std::uint32_t half = strip % 2;
  const std::uint32_t step = logical / 2 - 23 * strip;
  const std::uint32_t column = half == 0 ? step : 22 - step;
  const std::uint32_t group = logical / 92;
  const std::uint32_t partner = logical % 2;
  return static_cast<std::uint16_t>(column * 64 + group * 4 + partner * 2 + half);
}

constexpr std::array<std::uint16_t, Topology::z410_tile_count> make_z410_map() {
  std::array<std::uint16_t, Topology::z410_tile_count> map{};
  for (std::uint32_t i = 0; i < map.size(); ++i)
    map[i] = z410_physical_id(i);
  return map;
}

constexpr std::array<std::uint16_t, Topology::z410_tile_count> z410_map = make_z410_map();

// The bit that tells the two tiles of a paired transfer apart.
constexpr std::uint16_t partner_mask = 2;

} // namespace

std::span<const std::uint16_t, Topology::z410_tile_count> Topology::z410_physical_ids() {
  return z410_map;
}

Topology Topology::z410() { return Topology({z410_map.begin(), z410_map.end()}); }

ExchangeResult<Topology> Topology::create(std::vector<std::uint16_t> physical_ids) {
  if (physical_ids.empty())
    return std::unexpected(ExchangeError::receiver_set());
  Topology topology(std::move(physical_ids));
  const auto &sorted = topology.by_physical_;
  const auto repeated =
      std::adjacent_find(sorted.begin(), sorted.end(),
                         [](const auto &a, const auto &b) { return a.first == b.first; });
  if (repeated != sorted.end())
    return std::unexpected(ExchangeError::receiver_set());
  return topology;
}

Topology::Topology(std::vector<std::uint16_t> physical_ids)
    : physical_ids_(std::move(physical_ids)) {
  // Distinct u16 ids number at most 65536, so every logical tile fits 16 bits;
  // a longer list repeats an id and is rejected by `create`.
  by_physical_.reserve(physical_ids_.size());
  for (std::size_t logical = 0; logical < physical_ids_.size(); ++logical)
    by_physical_.emplace_back(physical_ids_[logical], static_cast<std::uint16_t>(logical));
  std::sort(by_physical_.begin(), by_physical_.end());
}

ExchangeResult<std::uint16_t> Topology::physical(std::uint16_t tile) const {
  if (!contains(tile))
    return std::unexpected(ExchangeError::tile(tile));
  return physical_ids_[tile];
}

ExchangeResult<Topology::EndpointIds> Topology::endpoint_ids(std::uint16_t sender,
                                                             std::uint16_t receiver) const {
  if (!contains(sender))
    return std::unexpected(ExchangeError::tile(sender));
  if (!contains(receiver))
    return std::unexpected(ExchangeError::tile(receiver));
  return EndpointIds{physical_ids_[sender], physical_ids_[receiver]};
}

std::optional<std::uint16_t> Topology::logical_of(std::uint16_t physical) const {
  const auto it = std::lower_bound(by_physical_.begin(), by_physical_.end(),
                                   std::pair<std::uint16_t, std::uint16_t>{physical, 0});
  if (it == by_physical_.end() || it->first != physical)
    return std::nullopt;
  return it->second;
}

ExchangeResult<std::uint16_t> Topology::paired_logical(std::uint16_t tile) const {
  if (!contains(tile))
    return std::unexpected(ExchangeError::tile(tile));
  const auto partner = logical_of(physical_ids_[tile] ^ partner_mask);
  if (!partner)
    return std::unexpected(ExchangeError::tile(tile));
  return *partner;
}

} // namespace vexa_exchange
