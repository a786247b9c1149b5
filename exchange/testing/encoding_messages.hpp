// Test fixtures for the encoder's tests: messages laid out the way the
// topology lays out sender rows, and the receive controls the tests use most.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "exchange/chunked.hpp"
#include "exchange/words/instruction_word.hpp"
#include "exchange/words/receive_event.hpp"
#include "exchange/words/scheduled_sender_row.hpp"

namespace vexa_exchange::encoding::fixtures {

// A sender row sending `count` words from `operand` with `control`: an
// `Explicit` send of up to 64 words, then `Offset` sends.
inline InstructionRow sender_row(std::uint32_t count, std::uint32_t operand = 0,
                                 std::uint8_t control = 1) {
  InstructionRow row{};
  row[0] = layout::phase_entry_sync;
  std::size_t at = 1;
  const std::uint32_t first = std::min(count, layout::max_send_words);
  row[at++] = explicit_send_word(first, operand, control);
  for (std::uint32_t rest = count - first; rest > 0;) {
    const std::uint32_t chunk = std::min(rest, layout::max_offset_words);
    row[at++] = offset_send_word(chunk, control);
    rest -= chunk;
  }
  row[at] = layout::return_word;
  return row;
}

inline ScheduledSenderRow message(std::uint32_t start, std::uint32_t count,
                                  std::uint32_t operand = 0, std::uint8_t control = 1) {
  return {sender_row(count, operand, control), start, start + count};
}

inline ReceiveEvent pointer(std::uint32_t time, std::uint32_t value = 0x400) {
  return ReceiveEvent::pic(time, value);
}
inline ReceiveEvent source(std::uint32_t time, std::uint32_t tile = 0x123) {
  return ReceiveEvent::xpic(time, tile);
}

template <typename T> Chunked<T> chunked(std::initializer_list<T> values) {
  Chunked<T> sequence;
  sequence.extend(values);
  return sequence;
}

} // namespace vexa_exchange::encoding::fixtures
