// Building blocks shared by the topology's row constructors: a 9-word row
// filled left to right, the payload sends of a sender row and the controls
// that open, aim and close a receiver's incoming stream.
#pragma once

#include "exchange/exchange_error.hpp"
#include "exchange/words/instruction_layout.hpp"
#include "exchange/words/instruction_row.hpp"
#include "exchange/words/instruction_word.hpp"
#include "runtime/invariant.hpp"

#include <cstddef>
#include <cstdint>

namespace vexa_exchange::row_assembly {

// Transfer lengths every constructor accepts: 1..=4148. The upper bound is
// what the receiver's teardown control can still span after the pointer.
inline ExchangeResult<void> check_count(std::uint32_t count) {
  if (count == 0 || count > ExchangeError::max_count)
    return std::unexpected(ExchangeError::count(count));
  return {};
}

// A row under construction, opened by the phase-entry sync. The constructors
// write at most six words, so running out of room is a bug, not an error.
class RowBuilder {
public:
  RowBuilder() { push(layout::phase_entry_sync); }

  void push(std::uint32_t word) {
    VEXA_INVARIANT(size_ < row_.size(), "constructor row fits nine words");
    row_[size_++] = word;
  }
  void delay(std::uint32_t cycles) { push(delay_word(cycles)); }

  // Closes the row with `Return`; the words after it stay 0.
  InstructionRow finish() {
    push(layout::return_word);
    return row_;
  }

private:
  InstructionRow row_{};
  std::size_t size_ = 0;
};

// The sends of `count` payload words: an `Explicit` send of up to 64 words
// from operand 0, continued by an `Offset` send for the rest.
void push_payload_sends(RowBuilder &row, std::uint32_t count, std::uint8_t control);

// The controls that follow a receiver's source control: the receive pointer
// (PIC `pointer_value`), which takes effect 2 * column + 52 cycles after the
// source, and the teardown, placed before the pointer for transfers shorter
// than 52 words and after it otherwise so that both controls last at least one
// cycle; then a delay that keeps the row open until the payload has landed.
void push_receive_tail(RowBuilder &row, std::uint32_t count, std::uint16_t receiver_physical,
                       std::uint32_t pointer_value);

} // namespace vexa_exchange::row_assembly
