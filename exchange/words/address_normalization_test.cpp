/*
 * Checks which fields normalized_exchange_address_words clears in each instruction form, that a
 * SENDPICP's second word is consumed along with its first, and how truncated and empty input come
 * out.
 */
#include "exchange/words/address_normalization.hpp"

#include <gtest/gtest.h>

#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange {
namespace {

TEST(AddressNormalization, ClearsOperandsAndPointersOnly) {
  // Control 1 is nonzero, so the first word's 0x1234 is cleared. Pointer 0x2345 has bit 18 clear,
  // so the second word's low bits are cleared too.
  const PicPairWords sending_pointer = pic_pair_words(5, 0x1234, 1, 66, 0x2345);
  // With control 0 the first word is left as it is, but pointer 0x3456 is still plain, so the
  // second word is cleared.
  const PicPairWords silent_pointer = pic_pair_words(5, 0, 0, 0x640, 0x3456);
  // 0x40002 has bit 18 set, a paired-format marker, so the second word survives while control 6
  // still clears 0x99 in the first word.
  const PicPairWords sending_marker = pic_pair_words(5, 0x99, 6, 0x2000 | 66, 0x40002);
  const std::vector<std::uint32_t> program = {
      delay_word(7),
      explicit_send_word(64, 0x3FFFF, 5),
      offset_send_word(100, 5),
      pic_control_word(52, 0x1ABCD),
      pic_control_word(3, 0x40001),
      xpic_control_word(113, 1409),
      pic_send_word_with_pic(4, 0x2BCD),
      pic_send_word_with_pic(4, 0x40002),
      pic_send_word_with_xpic(4, 0x2000 | 1409),
      sending_pointer[0],
      sending_pointer[1],
      silent_pointer[0],
      silent_pointer[1],
      sending_marker[0],
      sending_marker[1],
      layout::return_word,
  };
  // Delays, Offset sends, XPIC values and PIC values with bit 18 set (0x40001, 0x40002) come
  // through unchanged.
  const std::vector<std::uint32_t> expected = {
      delay_word(7),
      explicit_send_word(64, 0, 5),
      offset_send_word(100, 5),
      pic_control_word(52, 0),
      pic_control_word(3, 0x40001),
      xpic_control_word(113, 1409),
      pic_send_word_with_pic(4, 0),
      pic_send_word_with_pic(4, 0x40002),
      pic_send_word_with_xpic(4, 0x2000 | 1409),
      pic_pair_words(5, 0, 1, 66, 0)[0],
      pic_pair_words(5, 0, 1, 66, 0)[1],
      silent_pointer[0],
      pic_pair_words(5, 0, 0, 0x640, 0)[1],
      pic_pair_words(5, 0, 6, 0x2000 | 66, 0x40002)[0],
      sending_marker[1],
      layout::return_word,
  };
  EXPECT_EQ(normalized_exchange_address_words(program), expected);
}

TEST(AddressNormalization, SecondSendPicPairWordIsNeverReadAsAnInstruction) {
  // This second word looks like an `Explicit` send; it must keep its XPIC bits.
  const PicPairWords pair = pic_pair_words(2, 0, 0, 0x1E00, 0x7FFFF);
  ASSERT_EQ(classify_instruction(pair[1]), InstructionKind::ExplicitSend);
  const std::vector<std::uint32_t> program = {pair[0], pair[1]};
  // Control 0 keeps the first word and the marker value 0x7FFFF keeps the second, so any change
  // would come from misreading the second word.
  EXPECT_EQ(normalized_exchange_address_words(program), program);
}

TEST(AddressNormalization, TruncatedSendPicPairKeepsItsFirstWordRule) {
  const std::vector<std::uint32_t> truncated = {pic_pair_words(2, 0x77, 3, 0, 0)[0]};
  // With no second word, control 3 still clears 0x77 and the scan stops at the end.
  EXPECT_EQ(normalized_exchange_address_words(truncated),
            (std::vector<std::uint32_t>{pic_pair_words(2, 0, 3, 0, 0)[0]}));
  EXPECT_TRUE(normalized_exchange_address_words({}).empty());
}

} // namespace
} // namespace vexa_exchange
