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

// Six tiles in a ring-like halo, each sending one 8-word block to three
// neighbours, then a second round from four of them. Placed in index order
// without proving each placement, two controls of one tile end up where no
// SENDPICP can carry them on an aligned word, so the finished programs fail on
// alignment.
inline std::vector<PendingTransfer> alignment_sensitive_halo() {
  struct Row {
    std::uint16_t source;
    std::uint32_t source_address;
    std::uint16_t a, b, c;
    std::uint32_t base;
  };
  const Row rows[] = {
      {0, 0, 1, 4, 2, 0},     {1, 0, 0, 5, 3, 0},     {2, 32, 3, 0, 4, 0},
      {3, 64, 2, 1, 5, 0},    {4, 64, 5, 2, 0, 0},    {5, 32, 4, 3, 1, 0},
      {0, 256, 1, 4, 2, 256}, {1, 256, 0, 5, 3, 256}, {2, 352, 3, 0, 4, 256},
      {3, 256, 2, 1, 5, 256},
  };
  std::vector<PendingTransfer> transfers;
  for (const Row &row : rows) {
    const auto index = static_cast<std::uint32_t>(transfers.size());
    transfers.push_back(word_transfer(
        index, row.source, {row.source_address},
        {{row.a, row.base + 128}, {row.b, row.base + 192}, {row.c, row.base + 224}}, 8));
  }
  return transfers;
}

} // namespace vexa_codegen::exchange::test
