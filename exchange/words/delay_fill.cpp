// Delay filling: the long delays first, the remainder last.
#include "exchange/words/delay_fill.hpp"

#include <algorithm>

#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange {

void append_delays(WordSink &sink, std::uint32_t cycles) {
  while (cycles > 0) {
    const std::uint32_t step = std::min(cycles, layout::max_delay_cycles);
    sink.push(delay_word(step));
    cycles -= step;
  }
}

} // namespace vexa_exchange
