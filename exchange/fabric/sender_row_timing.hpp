// The timing a sender row implies: when its payload leaves and when the row
// is done. The topology builds rows as if the exchange started at the
// phase-entry sync; the phase program builder reads this timing once per
// transfer (at base 0) and shifts it to each candidate offset.
#pragma once

#include <cstdint>

#include "exchange/exchange_error.hpp"
#include "exchange/words/instruction_row.hpp"

namespace vexa_exchange {

struct SenderRowTiming {
  std::uint32_t payload_start = 0; // clock before the first `Explicit`/`Offset` send
  std::uint32_t payload_end = 0;   // clock after the last of them
  std::uint32_t horizon = 0;       // clock at the row's `Return`

  friend bool operator==(const SenderRowTiming &, const SenderRowTiming &) = default;
};

// Walks the row from its entry sync to its `Return` with a clock starting at
// `base`. Fails `Schedule` with "sender row entry" (word 0 is not the
// phase-entry sync), "sender row return" (no `Return` at 1-8), "sender
// payload" (no `Explicit` or `Offset` send) or "sender event horizon overflow".
ExchangeResult<SenderRowTiming> sender_row_timing(const InstructionRow &row, std::uint32_t base);

} // namespace vexa_exchange
