// Clearing the address fields of a program. Every field cleared here is an
// operand or a receive pointer; send counts, controls, delays and XPIC
// sources are kept, so the shape of the program survives.
#include "exchange/words/address_normalization.hpp"

#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange {

namespace {

// PIC control whose value is a receive pointer (format bit clear).
constexpr layout::WordPattern pic_pointer_control{
    layout::pic_control.mask | layout::pic_value_format.mask(), layout::pic_control.value};
// Pic send carrying a PIC receive pointer.
constexpr layout::WordPattern pic_send_pointer{
    layout::pic_send.mask | layout::pic_send_carries_pic.mask() | layout::pic_send_value_top.mask(),
    layout::pic_send.value | layout::pic_send_carries_pic.mask()};

static_assert(pic_pointer_control.mask == 0xFC040000 && pic_pointer_control.value == 0x60000000);
static_assert(pic_send_pointer.mask == 0xF81C0000 && pic_send_pointer.value == 0x70180000);

} // namespace

std::vector<std::uint32_t> normalized_exchange_address_words(std::span<const std::uint32_t> words) {
  std::vector<std::uint32_t> normalized(words.begin(), words.end());
  for (std::size_t i = 0; i < normalized.size(); ++i) {
    std::uint32_t &word = normalized[i];
    if (word >= layout::pic_pair_marker) {
      if (layout::send_control.get(word) != 0)
        word = layout::send_operand.cleared(word);
      const bool carries_pointer = layout::pic_pair_pic_top.get(word) == 0;
      if (i + 1 < normalized.size()) {
        if (carries_pointer)
          normalized[i + 1] = layout::pic_pair_pic_low.cleared(normalized[i + 1]);
        ++i;
      }
    } else if (layout::explicit_send.matches(word)) {
      word = layout::send_operand.cleared(word);
    } else if (pic_pointer_control.matches(word)) {
      word = layout::pic_value_low.cleared(word);
    } else if (pic_send_pointer.matches(word)) {
      word = layout::pic_send_pic_low.cleared(word);
    }
  }
  return normalized;
}

} // namespace vexa_exchange
