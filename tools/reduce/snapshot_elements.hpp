// The parts of a snapshot the reducer takes away or shrinks, one kind per
// pass: whole phases, transfers, destinations, the later source addresses of
// Repeat transfers, and payload lengths. A pass lists the elements of its
// kind once, in snapshot order, and builds each candidate from that list and
// a choice of elements, so the elements keep their positions while the
// search runs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codegen/exchange/snapshot/snapshot.hpp"

namespace replaykit_reduce {

enum class Reduction : std::uint8_t {
  DropPhases,
  DropTransfers,
  DropDestinations,
  // Every source address after a transfer's first.
  DropLaterSourceAddresses,
  // A chosen transfer's `words` becomes the least its width allows.
  LeastWords,
};

// Where one element lies: its phase's position in the snapshot and, for the
// kinds below a phase, its transfer's position in that phase and its item's
// (destination or source address) in that transfer.
struct ElementPosition {
  std::size_t phase = 0;
  std::size_t transfer = 0;
  std::size_t item = 0;
};

// The elements a reduction can act on, in snapshot order.
std::vector<ElementPosition>
reducible_elements(const vexa_codegen::exchange::ExchangeScheduleSnapshot &snapshot,
                   Reduction reduction);

// `base` with `reduction` applied to every element `elements[i]` for which
// `chosen[i]` is set; `elements` are `reducible_elements(base, reduction)`.
vexa_codegen::exchange::ExchangeScheduleSnapshot
apply_reduction(const vexa_codegen::exchange::ExchangeScheduleSnapshot &base, Reduction reduction,
                std::span<const ElementPosition> elements, const std::vector<bool> &chosen);

// The least payload length, in words, of a transfer of this width: one item.
std::uint32_t least_words(vexa_codegen::exchange::ExchangeItemWidth width);

} // namespace replaykit_reduce
