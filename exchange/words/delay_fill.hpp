// Advancing a program's clock with `Delay` instructions. One `Delay` covers at
// most 0x80000 cycles, so a longer wait becomes several, the long ones first.
#pragma once

#include <cstdint>

#include "exchange/words/word_sink.hpp"

namespace vexa_exchange {

// Number of `Delay` words that fill `cycles` cycles.
constexpr std::uint32_t delay_words_for(std::uint32_t cycles) {
  constexpr std::uint32_t longest = 0x80000;
  return cycles / longest + (cycles % longest != 0 ? 1 : 0);
}

// Emits delays of min(remaining, 0x80000) cycles until `cycles` are used up;
// nothing for 0 cycles.
void append_delays(WordSink &sink, std::uint32_t cycles);

} // namespace vexa_exchange
