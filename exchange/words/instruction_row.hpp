// Instruction rows: one endpoint's part of one exchange as a fixed array of 9
// words. Word 0 is the phase-entry sync, a `Return` sits at some index 1-8 and
// every word after it is 0. Sender rows hold sends and delays, receiver rows
// XPIC/PIC controls and delays. The topology builds rows assuming the
// exchange starts at cycle 0; the scheduler patches addresses and send
// controls into them with the operations here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "exchange/exchange_error.hpp"
#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange {

inline constexpr std::size_t instruction_row_words = 9;
using InstructionRow = std::array<std::uint32_t, instruction_row_words>;

// A row of `words` followed by zeros, or nothing when they do not fit.
std::optional<InstructionRow> instruction_row_from(std::span<const std::uint32_t> words);

// Index of the first `Return` among words 1-8, or nothing.
std::optional<std::size_t> row_return_index(const InstructionRow &row);

// Calls `visit(index, kind)` for the first word of every instruction among
// the words before `end`, in order, until `visit` returns false. A SENDPICP
// covers two words, so its second word is never visited on its own.
template <typename Visit>
void for_each_row_instruction(const InstructionRow &row, std::size_t end, Visit visit) {
  for (std::size_t i = 0; i < end && i < row.size();) {
    const InstructionKind kind = classify_instruction(row[i]);
    if (!visit(i, kind))
      return;
    i += instruction_words(kind);
  }
}

// Replaces the send control (bits 0-2) of every `Explicit` and `Offset` send
// and of every SENDPICP that sends (direction bits not both 0). `control`
// must be 1-7 (`Schedule`("send control")); a row with nothing to change
// fails `Schedule`("sender payload").
ExchangeResult<void> set_sender_control(InstructionRow &row, std::uint8_t control);

// Writes the source byte `address` into the operand of the row's first
// `Explicit` send, in 8-byte units when its control marks a paired send and
// 4-byte units otherwise. Fails `Address`(address) when there is no
// `Explicit` send, the address is not a multiple of the unit, or the operand
// would exceed 18 bits.
ExchangeResult<void> patch_sender_address(InstructionRow &row, std::uint32_t address);

// The highest byte address a receive pointer's 18-bit word operand reaches.
inline constexpr std::uint32_t max_receive_address = 0xFFFFC;

// Writes the destination byte `address` into a receiver row's pointer: the
// first PIC control with a plain pointer value, or the pointer half of the
// first SENDPICP that carries one. Every receive but a point receiver's
// learns its address this way. Fails `Address`(address) when the address is
// unaligned, above `max_receive_address`, or the row has no pointer, and
// `Schedule`("truncated SENDPICP payload") when the pointer would sit in the
// missing second word of a SENDPICP that ends the row.
ExchangeResult<void> patch_receive_address(InstructionRow &row, std::uint32_t address);

} // namespace vexa_exchange
