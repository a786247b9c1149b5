// The receive-address patch walks the row's instructions from the first
// word: single-word controls advance by one, a SENDPICP without a pointer by
// two, and the first pointer found takes the address.
#include "codegen/exchange/schedule/receive_address_patch.hpp"

#include "exchange/words/instruction_layout.hpp"

namespace vexa_codegen::exchange {
namespace {

using vexa_exchange::ExchangeError;
namespace layout = vexa_exchange::layout;

// A PIC control whose value is a plain pointer rather than a format or
// teardown setting.
constexpr std::uint32_t plain_pointer_mask = 0xFC040000;
constexpr std::uint32_t plain_pointer_pattern = 0x60000000;
// What a patched PIC control keeps: its opcode and cycle count.
constexpr std::uint32_t pointer_keep_mask = 0x63F80000;

} // namespace

LoweringResult<void> patch_receive_address(vexa_exchange::InstructionRow &row,
                                           std::uint32_t address) {
  if (address % 4 != 0 || address > max_receive_address)
    return std::unexpected(ExchangeLoweringError(ExchangeError::address(address)));
  const std::uint32_t pointer = address >> 2;
  const std::size_t last = row.size() - 1;
  for (std::size_t j = 0; j <= last;) {
    const std::uint32_t word = row[j];
    if (word < layout::pic_pair_marker) {
      if ((word & plain_pointer_mask) == plain_pointer_pattern) {
        row[j] = (word & pointer_keep_mask) | pointer;
        return {};
      }
      j += 1;
      continue;
    }
    if (layout::pic_pair_pic_top.get(word) != 0) {
      j += 2;
      continue;
    }
    if (j == last)
      return std::unexpected(
          ExchangeLoweringError(ExchangeError::schedule("truncated SENDPICP payload")));
    row[j + 1] = (row[j + 1] & ~layout::pic_pair_pic_low.mask()) | pointer;
    return {};
  }
  return std::unexpected(ExchangeLoweringError(ExchangeError::address(address)));
}

} // namespace vexa_codegen::exchange
