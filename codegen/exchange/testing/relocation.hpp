// Relocating a phase the way a repeated phase arrives in a later snapshot:
// every address moved, every tile, length and width kept.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange::test {

inline std::uint32_t moved_up(std::uint32_t address, std::uint32_t bytes) {
  VEXA_INVARIANT(address <= std::numeric_limits<std::uint32_t>::max() - bytes,
                 "test relocation stays within 32 bits");
  return address + bytes;
}

// Every source and destination address of `transfers` moved up by `bytes`;
// pending transfers recompute their source elements.
template <typename Transfer>
std::vector<Transfer> relocated(std::vector<Transfer> transfers, std::uint32_t bytes) {
  for (Transfer &transfer : transfers) {
    for (std::uint32_t &address : transfer.source_addresses)
      address = moved_up(address, bytes);
    for (ExchangeScheduleDestination &destination : transfer.destinations)
      destination.address = moved_up(destination.address, bytes);
    if constexpr (std::same_as<Transfer, PendingTransfer>)
      transfer.refresh_source_elements();
  }
  return transfers;
}

inline ExchangeScheduleProblem relocated(ExchangeScheduleProblem problem, std::uint32_t bytes) {
  problem.transfers = relocated(std::move(problem.transfers), bytes);
  return problem;
}

} // namespace vexa_codegen::exchange::test
