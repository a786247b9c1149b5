// Writing a destination's byte address into its receiver row. Every receive
// except a point receiver's learns its address from the row itself: the first
// plain PIC pointer control, or the pointer half of a SENDPICP that carries
// one, is overwritten with the address in words.
#pragma once

#include <cstdint>

#include "codegen/exchange/lowering_error.hpp"
#include "exchange/words/instruction_row.hpp"

namespace vexa_codegen::exchange {

// The highest byte address a receive pointer's 18-bit word operand reaches.
inline constexpr std::uint32_t max_receive_address = 0xFFFFC;

// Patches `address` into `row`. Fails with `Address`(address) when the
// address is unaligned, too high, or the row has no pointer to patch, and with
// `Schedule`("truncated SENDPICP payload") when the pointer would sit in the
// missing second word of a SENDPICP that ends the row.
LoweringResult<void> patch_receive_address(vexa_exchange::InstructionRow &row,
                                           std::uint32_t address);

} // namespace vexa_codegen::exchange
