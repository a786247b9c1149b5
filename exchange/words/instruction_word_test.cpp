/*
 * Pins the instruction-word encoding with literal words. It checks each form's range edges and the
 * words just past them, the cycles each word occupies, and each constructor's exact hex output. It
 * also round-trips constructors through the readers and checks the invariant failures for
 * out-of-range counts. Because the expectations are fixed literals, moving any field in the layout
 * shows up here as a mismatch.
 */
#include "exchange/words/instruction_word.hpp"

#include <gtest/gtest.h>

namespace vexa_exchange {
namespace {

// One classification expectation. `cycles` is what instruction_cycles must return; it is 0 for
// Return, Sync and Unknown, which fall to that function's default.
struct Classified {
  std::uint32_t word;
  InstructionKind kind;
  std::uint32_t cycles;
};

// The edges of every form's range, and the words just outside them.
TEST(InstructionWord, ClassifiesEveryRangeAtItsEdges) {
  // Each range is probed at its lowest and highest word and at its neighbours. For example,
  // 0x40A7FFFF is the last delay (field 0x7FFFF + 1 = 524288 cycles) and 0x40A80000 is Unknown.
  // Everything from 0xF0000000 up is SENDPICP, so its lower edge is 0xEFFFFFFF. 0x77EFC000, an
  // offset send of 4096 words, keeps bit 20 clear, while 0x70100000, the lowest PicSend, sets it.
  const Classified cases[] = {
      {0x43A00000, InstructionKind::Return, 0},
      {0x43A00001, InstructionKind::Unknown, 0},
      {0x409FFFFF, InstructionKind::Unknown, 0},
      {0x40A00000, InstructionKind::Delay, 1},
      {0x40A00009, InstructionKind::Delay, 10},
      {0x40A7FFFF, InstructionKind::Delay, 524288},
      {0x40A80000, InstructionKind::Unknown, 0},
      {0x60000000, InstructionKind::PicControl, 1},
      {0x63FFFFFF, InstructionKind::PicControl, 128},
      {0x64000000, InstructionKind::XpicControl, 1},
      {0x67FFFFFF, InstructionKind::XpicControl, 4096},
      {0x68000000, InstructionKind::Unknown, 0},
      {0x70000000, InstructionKind::OffsetSend, 1},
      {0x77EFC000, InstructionKind::OffsetSend, 4096},
      {0x70100000, InstructionKind::PicSend, 1},
      {0x77FFFFFF, InstructionKind::PicSend, 64},
      {0x78000000, InstructionKind::ExplicitSend, 1},
      {0x7FFFFFFF, InstructionKind::ExplicitSend, 64},
      {0xEFFFFFFF, InstructionKind::Unknown, 0},
      {0xF0000000, InstructionKind::PicPairSend, 1},
      {0xFFFFFFFF, InstructionKind::PicPairSend, 64},
      {0x417FFFFF, InstructionKind::Unknown, 0},
      {0x41800000, InstructionKind::Sync, 0},
      {0x418000FF, InstructionKind::Sync, 0},
      {0x41800100, InstructionKind::Unknown, 0},
      {0x00000000, InstructionKind::Unknown, 0},
  };
  for (const auto &c : cases) {
    // One loop covers every case, so this prints the failing word in hex.
    SCOPED_TRACE(::testing::Message() << std::hex << c.word);
    EXPECT_EQ(classify_instruction(c.word), c.kind);
    EXPECT_EQ(instruction_cycles(c.word), c.cycles);
  }
}

// Only PicPairSend gets 2; every other kind, Unknown included, falls to 1.
TEST(InstructionWord, OnlySendPicPairTakesTwoWords) {
  EXPECT_EQ(instruction_words(InstructionKind::PicPairSend), 2u);
  EXPECT_EQ(instruction_words(InstructionKind::PicSend), 1u);
  EXPECT_EQ(instruction_words(InstructionKind::Unknown), 1u);
}

// 0x61C94000 = 0x60000000 | (58 - 1) << 19 | 0x14000, so the PIC cycles field starts at bit 19 and
// stores cycles minus one. The XPIC cycles field likewise starts at bit 14: 113 - 1 = 0x70, and
// 0x70 << 14 gives 0x1C0000.
TEST(InstructionWord, ControlAndDelayConstructorsWriteTheirFields) {
  EXPECT_EQ(delay_word(1), 0x40A00000u);
  EXPECT_EQ(delay_word(0x80000), 0x40A7FFFFu);
  EXPECT_EQ(xpic_control_word(113, 0), 0x641C0000u);
  EXPECT_EQ(xpic_control_word(4096, 0x3FFF), 0x67FFFFFFu);
  EXPECT_EQ(pic_control_word(58, 0x14000), 0x61C94000u);
  EXPECT_EQ(pic_control_word(128, 0x7FFFF), 0x63FFFFFFu);
  EXPECT_EQ(sync_word(3), 0x41800003u);

  const std::uint32_t xpic = xpic_control_word(57, 0x2640);
  EXPECT_EQ(xpic_control_cycles(xpic), 57u);
  EXPECT_EQ(xpic_control_value(xpic), 0x2640u);
  const std::uint32_t pic = pic_control_word(100, 0x40002);
  EXPECT_EQ(pic_control_cycles(pic), 100u);
  EXPECT_EQ(pic_control_value(pic), 0x40002u);
  EXPECT_EQ(sync_kind(sync_word(0xAB)), 0xAB);
}

TEST(InstructionWord, SendConstructorsRoundTripThroughTheReaders) {
  // 0x7FFFFFFD is count 63 in bits 21-26, operand 0x3FFFF in bits 3-20 and control 5 in bits 0-2.
  const std::uint32_t explicit_send = explicit_send_word(64, 0x3FFFF, 5);
  EXPECT_EQ(explicit_send, 0x7FFFFFFDu);
  EXPECT_EQ(classify_instruction(explicit_send), InstructionKind::ExplicitSend);
  EXPECT_EQ(send_operand(InstructionKind::ExplicitSend, explicit_send), 0x3FFFFu);
  EXPECT_EQ(send_control(explicit_send), 5);

  // An offset send splits w - 1 over bits 21-26 (low) and 14-19 (high).
  for (const std::uint32_t words : {1u, 64u, 65u, 1000u, 4084u, 4096u}) {
    // 1, 64 and 65 straddle the 6-bit low part (65 - 1 = 64 carries into the high part). 4096
    // fills both parts, since 4095 is 0x3F low and 0x3F high.
    const std::uint32_t offset = offset_send_word(words, 2);
    EXPECT_EQ(classify_instruction(offset), InstructionKind::OffsetSend);
    EXPECT_EQ(instruction_cycles(offset), words);
    EXPECT_EQ(send_operand(InstructionKind::OffsetSend, offset), 0u);
    EXPECT_EQ(send_control(offset), 2);
  }
  // 4095 splits as 0x3F << 21 and 0x3F << 14 on top of 0x70000000, plus control 7.
  EXPECT_EQ(offset_send_word(4096, 7), 0x77EFC007u);
}

TEST(InstructionWord, PicSendCarriesEitherControl) {
  // 0x705C3FFF is count 2 (3 - 1) in bits 21-26, bits 18-20 set, and the PIC value's low part
  // 0x3FFF.
  const std::uint32_t with_pic = pic_send_word_with_pic(3, 0x43FFF);
  EXPECT_EQ(with_pic, 0x705C3FFFu);
  EXPECT_EQ(classify_instruction(with_pic), InstructionKind::PicSend);
  EXPECT_TRUE(pic_send_carries_pic(with_pic));
  EXPECT_EQ(pic_send_value(with_pic), 0x43FFFu);
  // The PIC value's low bits share bits 0-17 with what decoders show as the PicSend operand, so
  // the operand reads back as 0x3FFF.
  EXPECT_EQ(send_operand(InstructionKind::PicSend, with_pic), 0x3FFFu);

  // XPIC bit 13 (paired) travels in bit 18.
  const std::uint32_t with_xpic = pic_send_word_with_xpic(64, 0x2640);
  // 0x77F40640 = 0x70000000 | 63 << 21 | bit 20 | bit 18 | 0x640, where bit 18 holds the XPIC
  // paired bit.
  EXPECT_EQ(with_xpic, 0x77F40640u);
  EXPECT_EQ(classify_instruction(with_xpic), InstructionKind::PicSend);
  EXPECT_FALSE(pic_send_carries_pic(with_xpic));
  EXPECT_EQ(pic_send_value(with_xpic), 0x2640u);
  EXPECT_EQ(instruction_cycles(with_xpic), 64u);
}

TEST(InstructionWord, SendPicPairSplitsThePicValue) {
  // The PIC value's bit 18 is clear, so the first word holds only the marker and the count:
  // 0xF0000000 | (51 - 1) << 21. The second word holds the XPIC value from bit 18 up and the PIC
  // value's low bits below it.
  const PicPairWords pointer = pic_pair_words(51, 0, 0, 0x123, 0x1234);
  EXPECT_EQ(pointer[0], 0xF6400000u);
  EXPECT_EQ(pointer[1], (0x123u << 18) | 0x1234u);
  EXPECT_EQ(pic_pair_xpic_value(pointer[1]), 0x123u);
  EXPECT_EQ(pic_pair_pic_value(pointer[0], pointer[1]), 0x1234u);

  // A paired-format marker's bit 18 moves to bit 27 of the first word.
  const PicPairWords marker = pic_pair_words(64, 0x3FFFF, 7, 0x3FFF, 0x40002);
  // The marker, the moved format bit 27, count 63, operand 0x3FFFF and control 7 fill every bit of
  // the first word. The second word's low bits keep only 2 from the PIC value.
  EXPECT_EQ(marker[0], 0xFFFFFFFFu);
  EXPECT_EQ(marker[1], 0xFFFC0002u);
  EXPECT_EQ(instruction_cycles(marker[0]), 64u);
  EXPECT_EQ(send_operand(InstructionKind::PicPairSend, marker[0]), 0x3FFFFu);
  EXPECT_EQ(send_control(marker[0]), 7);
  EXPECT_EQ(pic_pair_xpic_value(marker[1]), 0x3FFFu);
  EXPECT_EQ(pic_pair_pic_value(marker[0], marker[1]), 0x40002u);
}

// Each count is one past its field's edge: 0 and 0x80001 for delays, 4097, 129, 65 and 4097 for
// the others.
TEST(InstructionWordDeathTest, ConstructorsRejectCountsOutsideTheirFields) {
  EXPECT_DEATH(delay_word(0), "delay cycles in range");
  EXPECT_DEATH(delay_word(0x80001), "delay cycles in range");
  EXPECT_DEATH(xpic_control_word(4097, 0), "XPIC control cycles in range");
  EXPECT_DEATH(pic_control_word(129, 0), "PIC control cycles in range");
  EXPECT_DEATH(explicit_send_word(65, 0, 1), "explicit send words in range");
  EXPECT_DEATH(offset_send_word(4097, 1), "offset send words in range");
  // Cycles 1 passes the constructor's own check. The death must therefore come from writing
  // 0x4000, one past the 14-bit XPIC value, into its field.
  EXPECT_DEATH(xpic_control_word(1, 0x4000), "bit field value fits");
}

} // namespace
} // namespace vexa_exchange
