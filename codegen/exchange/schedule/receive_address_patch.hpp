// Writing a destination's byte address into its receiver row, as a placement
// needs it: the row operation of the words layer, its errors carried as
// `Exchange`.
#pragma once

#include <cstdint>

#include "codegen/exchange/lowering_error.hpp"
#include "exchange/words/instruction_row.hpp"

namespace vexa_codegen::exchange {

// Patches `address` into `row` with `vexa_exchange::patch_receive_address`.
// Fails with `Address`(address) when the address is unaligned, too high, or
// the row has no pointer to patch, and with `Schedule`("truncated SENDPICP
// payload") when the pointer would sit in the missing second word of a
// SENDPICP that ends the row.
LoweringResult<void> patch_receive_address(vexa_exchange::InstructionRow &row,
                                           std::uint32_t address);

} // namespace vexa_codegen::exchange
