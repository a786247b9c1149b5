// The timing a receiver row implies: its receive controls as events, when its
// source is selected and torn down, when its receive pointer (and, for a
// 64-bit receive, its paired-format markers) take effect, and when the row is
// done. The phase program builder reads this once per receiver row (at base
// 0) and places it at candidate offsets with `scheduled_receive_window`.
#pragma once

#include <cstdint>
#include <optional>

#include "exchange/exchange_error.hpp"
#include "exchange/fabric/row_event_list.hpp"
#include "exchange/words/instruction_row.hpp"

namespace vexa_exchange {

struct ReceiveRowTiming {
  // The row's receive controls in row order, times from the row start plus base.
  RowEventList events;
  std::optional<std::uint32_t> teardown;     // kind 1 or 3
  std::optional<std::uint32_t> source;       // kind 0 or 2
  std::optional<std::uint32_t> paired_start; // paired-format start marker
  std::optional<std::uint32_t> paired_end;   // paired-format end marker
  std::optional<std::uint32_t> pointer_time; // kind 4 or 5
  // Destination byte address the pointer sets.
  std::optional<std::uint32_t> pointer_address;
  std::uint32_t horizon = 0; // clock at the row's `Return`
  bool paired = false;       // a 64-bit receive

  friend bool operator==(const ReceiveRowTiming &, const ReceiveRowTiming &) = default;
};

// Walks the row from its entry sync to its `Return` with a clock from `base`,
// collecting one event per XPIC/PIC control (at the control's end) and two per
// SENDPICP (one cycle after it starts), then checks that they describe one
// complete ordinary or paired receive. Fails `Schedule` with "receive row
// entry", "receive row return", "receive event horizon overflow", "multiple
// receive teardowns", "multiple receive pointers", "multiple paired format
// starts", "multiple paired format ends", "paired receive format value",
// "multiple receive sources", "incomplete paired receive format" or
// "incomplete ordinary receive mux".
ExchangeResult<ReceiveRowTiming> receive_row_timing(const InstructionRow &row, std::uint32_t base);

} // namespace vexa_exchange
