// One outgoing message of a tile: the sender row of a placed transfer and the
// absolute cycles its payload occupies. A tile keeps its messages ordered by
// start and never overlapping; the encoder turns each into sends.
#pragma once

#include <cstdint>

#include "exchange/words/instruction_row.hpp"

namespace vexa_exchange {

struct ScheduledSenderRow {
  // The transfer's 9-word sender row (sync, sends, delays, `Return`).
  InstructionRow words{};
  // Cycle of the first payload word, counted from the phase-entry sync.
  std::uint32_t start = 0;
  // Cycle just after the last payload word.
  std::uint32_t end = 0;

  friend bool operator==(const ScheduledSenderRow &, const ScheduledSenderRow &) = default;
};

} // namespace vexa_exchange
