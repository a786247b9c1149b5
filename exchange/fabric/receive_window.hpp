// A receiver row's timing placed at a phase offset and merged with what the
// receiving tile last did. Consecutive receives on one tile can share
// controls: an ordinary receive whose data lands right after the previous
// receive's data keeps the previous pointer running, and a paired receive
// that continues the previous paired format keeps its format marker. The
// window drops the controls that are thereby redundant and moves ordinary
// teardowns to the end of the stream, where the next receive may reuse them.
#pragma once

#include <cstdint>
#include <optional>

#include "exchange/exchange_error.hpp"
#include "exchange/fabric/receive_row_timing.hpp"
#include "exchange/fabric/row_event_list.hpp"

namespace vexa_exchange {

// What a tile's most recent placed receive left behind.
struct LastReceive {
  bool format_active = false;     // its row had a format start at its paired start
  std::uint32_t format_value = 0; // that start marker's direction (1 or 2)
  bool has_paired_end = false;
  std::uint32_t paired_end = 0; // offset + its row's paired end
  bool has_next_address = false;
  std::uint32_t next_address = 0; // byte address just past its payload
  std::uint32_t stream_end = 0;
  std::uint32_t payload_end = 0;
  bool paired = false;

  friend bool operator==(const LastReceive &, const LastReceive &) = default;
};

struct ScheduledReceiverWindow {
  RowEventList events;                  // to add to the receiving tile, sorted by time
  std::optional<std::uint32_t> address; // the row's pointer address
  std::uint32_t stream_start = 0;       // shifted source, or shifted paired start
  std::uint32_t stream_end = 0;         // stream_start + length
  std::uint32_t payload_start = 0;      // shifted pointer time
  std::uint32_t payload_end = 0;        // payload_start + length
  std::uint32_t horizon = 0;            // max(offset + row horizon, stream_end, payload_end)
  bool continues_format = false;        // its format start marker was dropped

  friend bool operator==(const ScheduledReceiverWindow &,
                         const ScheduledReceiverWindow &) = default;
};

// Places `timing` at `offset` for a transfer of `length` cycles (items) on a
// tile whose last receive is `last`. Fails `Schedule` with "receive offset
// overflow", "receive source timing", "receive source timing overflow",
// "receive pointer event", "receive payload timing overflow", "receive
// horizon overflow" or "incompatible simultaneous receive controls".
ExchangeResult<ScheduledReceiverWindow>
scheduled_receive_window(const ReceiveRowTiming &timing, std::uint32_t offset, std::uint32_t length,
                         const std::optional<LastReceive> &last);

} // namespace vexa_exchange
