// The scheduler's own record of one transfer of a phase, and its checked
// conversion from the snapshot. Every later stage reads these records, never
// the snapshot: the conversion guarantees tiles in range, a word count the
// fabric can send, aligned spans that fit 32-bit addresses, at least one
// source address and destination, and the paired partner of a 64-bit send.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "codegen/exchange/hazards/memory_element.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace vexa_codegen::exchange {

struct PendingTransfer {
  // Receiving tiles and byte addresses, in snapshot order; tiles distinct.
  std::vector<ExchangeScheduleDestination> destinations;
  // Byte addresses in the source tile, one per Repeat iteration; never empty.
  std::vector<std::uint32_t> source_addresses;
  // Every memory element read by any iteration; ascending, no duplicates.
  std::vector<hazards::ExchangeMemoryElement> source_elements;
  // The paired partner tile of `source`, present exactly for `Paired64`.
  std::optional<std::uint16_t> partner;
  // Position of the transfer in the snapshot's list.
  std::uint32_t index = 0;
  std::uint32_t words = 0;
  std::uint16_t source = 0;
  ExchangeItemWidth width = ExchangeItemWidth::Word32;

  // Fabric items moved, which is also the transfer's length in cycles on each
  // endpoint: one per word, or one per two words for a paired transfer.
  std::uint32_t items() const { return width == ExchangeItemWidth::Paired64 ? words >> 1 : words; }

  // Recomputes `source_elements`; call it after changing `source_addresses`
  // or `words`.
  void refresh_source_elements();

  // The endpoint tiles the transfer occupies: the source, the partner if
  // any, then every destination in order.
  std::vector<std::uint16_t> pressure_resources() const;

  friend bool operator==(const PendingTransfer &, const PendingTransfer &) = default;
};

// Checks and converts one phase's transfers, in snapshot order, for a phase of
// `tile_count` tiles. The first failing check ends the conversion with its
// error; no partial list is returned.
LoweringResult<std::vector<PendingTransfer>>
pending_from_problem(const ExchangeScheduleProblem &problem, std::uint16_t tile_count);

// The checks of `pending_from_problem` alone, with the same first error, for
// callers that discard the converted records (snapshot validation).
LoweringResult<void> check_problem_transfers(const ExchangeScheduleProblem &problem,
                                             std::uint16_t tile_count);

} // namespace vexa_codegen::exchange
