// Rows in the exact shapes the topology assembles, for the row-timing tests:
// they let those tests state their timing without building a whole topology.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "exchange/words/instruction_row.hpp"
#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange::test {

inline InstructionRow row_of(std::vector<std::uint32_t> words) {
  words.insert(words.begin(), layout::phase_entry_sync);
  words.push_back(layout::return_word);
  return *instruction_row_from(words);
}

// Point-to-point sender row for a fabric time `t` (<= 112) and `count` words.
inline InstructionRow point_sender_row(std::int32_t t, std::uint32_t count,
                                       std::uint8_t control = 1) {
  std::vector<std::uint32_t> words;
  if (t != 112)
    words.push_back(delay_word(static_cast<std::uint32_t>(112 - t)));
  words.push_back(explicit_send_word(std::min(count, 64u), 0, control));
  if (count > 64)
    words.push_back(offset_send_word(count - 64, control));
  if (t - static_cast<std::int32_t>(count) > 106)
    words.push_back(
        delay_word(static_cast<std::uint32_t>(t - static_cast<std::int32_t>(count) - 106)));
  return row_of(words);
}

// Point-to-point receiver row for `count` words on a tile in `column`,
// listening to `source`, with the receive pointer `pointer`.
inline InstructionRow point_receiver_row(std::uint32_t count, std::uint32_t column,
                                         std::uint32_t source, std::uint32_t pointer = 0) {
  const std::uint32_t listen = xpic_control_word(113, source);
  if (count < 52)
    return row_of({listen, xpic_control_word(count, 0x640),
                   pic_control_word(2 * column - count + 52, pointer), delay_word(count + 5)});
  return row_of({listen, pic_control_word(2 * column + 52, pointer),
                 xpic_control_word(std::max(count - 52, 1u), 0x640), delay_word(57)});
}

} // namespace vexa_exchange::test
