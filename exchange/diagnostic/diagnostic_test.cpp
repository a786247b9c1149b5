/*
 * Runs the decoder end to end on words built by hand and by the word helpers. It checks the cycle
 * span of each instruction kind and the exact listing, shown either as word offsets or as hex
 * addresses. It also checks the errors for a truncated pair, a cycle count past 32 bits and an
 * address past 32 bits. Expected listings are compared as exact strings, so any change to a debug
 * form or to the render layout must be mirrored here.
 */
#include "exchange/diagnostic/diagnostic.hpp"

#include <gtest/gtest.h>

#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange::diagnostic {
namespace {

using Words = std::vector<std::uint32_t>;

// Sync and Return take no cycles, so both span 0..0 and the program lasts 0 cycles while still
// counting 2 words.
TEST(Diagnostic, DecodesSyncAndReturnWithoutCycles) {
  const auto program = diagnose_plan_program(Words{0x41800003, 0x43A00000}, std::nullopt);
  ASSERT_TRUE(program);
  const std::vector<DecodedPlanInstruction> expected = {
      {SyncOperation{3}, std::nullopt, 0, 0, 0},
      {ReturnOperation{}, std::nullopt, 1, 0, 0},
  };
  EXPECT_EQ(program->instructions, expected);
  EXPECT_EQ(program->cycles, 0u);
  EXPECT_EQ(program->words, 2u);

  const auto delay = diagnose_plan_program(Words{0x40A00009}, std::nullopt);
  ASSERT_TRUE(delay);
  // With no base the location prints as a word offset; this single delay word spans cycles 0..10.
  EXPECT_EQ(delay->render(), "word+0 cycles=0..10 Delay\n");
  EXPECT_EQ(delay->cycles, 10u);

  // A base address with no words is not an error: it gives no instructions, 0 cycles and an empty
  // listing.
  const auto empty = diagnose_plan_program(Words{}, 0x1000);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->instructions.empty());
  EXPECT_EQ(empty->cycles, 0u);
  EXPECT_EQ(empty->render(), "");
}

TEST(Diagnostic, RendersEveryInstructionForm) {
  const PicPairWords pair = pic_pair_words(2, 5, 3, 0x2123, 0x40001);
  // The pair helper yields two words, so the listing has no word+4 line: the pair instruction at
  // word+3 owns both. Its carried controls print XPIC first, with 0x2123 shown as 8483 and 0x40001
  // as 262145.
  const Words words = {explicit_send_word(64, 0, 1),
                       offset_send_word(36, 1),
                       pic_send_word_with_xpic(4, 0x640),
                       pair[0],
                       pair[1],
                       xpic_control_word(10, 7),
                       pic_send_word_with_pic(1, 0x40002),
                       pic_control_word(1, 5),
                       delay_word(3),
                       0x41800003,
                       1,
                       0x43A00000};
  const auto program = diagnose_plan_program(words, std::nullopt);
  ASSERT_TRUE(program);
  EXPECT_EQ(program->render(),
            "word+0 cycles=0..64 Send { encoding: Explicit, words: 64, raw_operand: 0, "
            "send_control: Some(1), controls: [] }\n"
            "word+1 cycles=64..100 Send { encoding: Offset, words: 36, raw_operand: 0, "
            "send_control: Some(1), controls: [] }\n"
            "word+2 cycles=100..104 Send { encoding: Pic, words: 4, raw_operand: 1600, "
            "send_control: None, controls: [IncomingControl { stream: Xpic, value: 1600 }] }\n"
            "word+3 cycles=104..106 Send { encoding: PicPair, words: 2, raw_operand: 5, "
            "send_control: Some(3), controls: [IncomingControl { stream: Xpic, value: 8483 }, "
            "IncomingControl { stream: Pic, value: 262145 }] }\n"
            "word+5 cycles=106..116 IncomingControl(IncomingControl { stream: Xpic, value: 7 })\n"
            "word+6 cycles=116..117 Send { encoding: Pic, words: 1, raw_operand: 2, "
            "send_control: None, controls: [IncomingControl { stream: Pic, value: 262146 }] }\n"
            "word+7 cycles=117..118 IncomingControl(IncomingControl { stream: Pic, value: 5 })\n"
            "word+8 cycles=118..121 Delay\n"
            "word+9 cycles=121..121 Sync(3)\n"
            "word+10 cycles=121..121 Unknown(1)\n"
            "word+11 cycles=121..121 Return\n");
  // Sync, Unknown and Return after the last delay each take zero cycles, so the total stays at
  // that delay's end, 121, while all 12 words are counted.
  EXPECT_EQ(program->cycles, 121u);
  EXPECT_EQ(program->words, 12u);
}

TEST(Diagnostic, LocatesInstructionsFromABaseAddress) {
  // Addresses step 4 bytes per word: the delay sits at 0x1000 and the two-word pair at 0x1004, so
  // the Return, word 3, lands at 0x100C. The first 33 characters are the 26-character first line
  // plus the next address, which shows that addresses print as zero-padded hex.
  const PicPairWords pair = pic_pair_words(1, 0, 0, 1, 1);
  const auto program =
      diagnose_plan_program(Words{delay_word(1), pair[0], pair[1], 0x43A00000}, 0x1000);
  ASSERT_TRUE(program);
  EXPECT_EQ(program->render().substr(0, 33), "0x01000 cycles=0..1 Delay\n0x01004");
  EXPECT_EQ(program->instructions[2].address, 0x100Cu);
  EXPECT_EQ(program->instructions[2].word, 3u);
}

TEST(Diagnostic, RejectsProgramsItCannotPlace) {
  // A lone word that opens a pair, with no second word after it, fails as a truncated payload.
  EXPECT_EQ(diagnose_plan_program(Words{0xF0000000}, std::nullopt).error(),
            ExchangeError::schedule("truncated SENDPICP payload"));
  // 8192 of the longest delays reach exactly 2^32 cycles.
  EXPECT_EQ(diagnose_plan_program(Words(8192, 0x40A7FFFF), std::nullopt).error(),
            ExchangeError::schedule("diagnostic event horizon overflow"));
  // Each such delay lasts 2^32 / 8192 = 524288 cycles, so 8191 of them end one delay short of the
  // overflow.
  EXPECT_TRUE(diagnose_plan_program(Words(8191, 0x40A7FFFF), std::nullopt));
  // 0xFFFFFFFC is the last address a single word fits at; a second word would need 0x100000000,
  // which overflows.
  EXPECT_TRUE(diagnose_plan_program(Words{0x43A00000}, 0xFFFFFFFC));
  EXPECT_EQ(diagnose_plan_program(Words{0x43A00000, 0x43A00000}, 0xFFFFFFFC).error(),
            ExchangeError::schedule("diagnostic row address overflow"));
}

} // namespace
} // namespace vexa_exchange::diagnostic
