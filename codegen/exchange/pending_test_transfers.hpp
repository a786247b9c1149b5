// Small hand-made phases for the scheduler's tests: pending transfers built
// directly (as `pending_from_problem` would, without its checks) and the
// topology of the first tiles of the Z410 map.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"
#include "exchange/fabric/topology.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange::test {

inline vexa_exchange::Topology first_tiles(std::size_t tiles) {
  const auto ids = vexa_exchange::Topology::z410_physical_ids();
  auto topology = vexa_exchange::Topology::create(
      {ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(tiles)});
  VEXA_INVARIANT(topology.has_value(), "test topology builds");
  return *std::move(topology);
}

// A 32-bit transfer; `index` is its position in the phase.
inline PendingTransfer word_transfer(std::uint32_t index, std::uint16_t source,
                                     std::vector<std::uint32_t> source_addresses,
                                     std::vector<ExchangeScheduleDestination> destinations,
                                     std::uint32_t words) {
  PendingTransfer pending;
  pending.index = index;
  pending.source = source;
  pending.source_addresses = std::move(source_addresses);
  pending.destinations = std::move(destinations);
  pending.words = words;
  pending.refresh_source_elements();
  return pending;
}

// A 64-bit transfer with its partner looked up on the Z410 map.
inline PendingTransfer paired_transfer(std::uint32_t index, std::uint16_t source,
                                       std::uint32_t source_address,
                                       std::vector<ExchangeScheduleDestination> destinations,
                                       std::uint32_t words) {
  PendingTransfer pending =
      word_transfer(index, source, {source_address}, std::move(destinations), words);
  pending.width = ExchangeItemWidth::Paired64;
  const auto partner = vexa_exchange::Topology::z410().paired_logical(source);
  VEXA_INVARIANT(partner.has_value(), "test source has a partner");
  pending.partner = *partner;
  return pending;
}

} // namespace vexa_codegen::exchange::test
