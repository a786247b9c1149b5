/*
 * Adapts the words layer's receive-address patch to this lowering's result type, wrapping any
 * failure as an exchange lowering error.
 */
#include "codegen/exchange/schedule/receive_address_patch.hpp"

namespace vexa_codegen::exchange {

LoweringResult<void> patch_receive_address(vexa_exchange::InstructionRow &row,
                                           std::uint32_t address) {
  if (auto patched = vexa_exchange::patch_receive_address(row, address); !patched)
    return std::unexpected(ExchangeLoweringError(patched.error()));
  return {};
}

} // namespace vexa_codegen::exchange
