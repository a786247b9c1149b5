/*
 * Exercises the row operations on hand-built rows: zero padding and the nine-word limit, the
 * Return search, rewriting send controls past SENDPICP pairs, and the sender address's unit and
 * range checks.
 */
#include "exchange/words/instruction_row.hpp"

#include <gtest/gtest.h>

#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange {
namespace {

constexpr std::uint32_t sync = layout::phase_entry_sync;
constexpr std::uint32_t ret = layout::return_word;

// Builds the failure that set_sender_control returns, so a whole result can be compared with
// EXPECT_EQ.
ExchangeResult<void> schedule_error(std::string_view context) {
  return std::unexpected(ExchangeError::schedule(context));
}

TEST(InstructionRow, RowFromWordsPadsWithZerosAndRefusesTen) {
  const std::uint32_t words[] = {sync, delay_word(3), ret};
  EXPECT_EQ(instruction_row_from(words), (InstructionRow{sync, delay_word(3), ret}));
  // Ten words is one more than a row holds, while the first nine of the same array do fit.
  const std::uint32_t ten[10] = {sync};
  EXPECT_EQ(instruction_row_from(ten), std::nullopt);
  EXPECT_TRUE(instruction_row_from(std::span(ten, 9)).has_value());
}

TEST(InstructionRow, ReturnIndexIgnoresWordZero) {
  EXPECT_EQ(row_return_index({sync, ret}), 1u);
  // The search starts at word 1 and stops at the first match, so a Return at word 0 is skipped and
  // a later one is ignored.
  EXPECT_EQ(row_return_index({sync, delay_word(1), ret, ret}), 2u);
  EXPECT_EQ(row_return_index({ret, 0, 0, 0, 0, 0, 0, 0, ret}), 8u);
  EXPECT_EQ(row_return_index({sync, delay_word(1)}), std::nullopt);
  // Unlisted words are 0, so this row's only Return sits at word 0, where the search never looks.
  EXPECT_EQ(row_return_index({ret}), std::nullopt);
}

TEST(InstructionRow, SetSenderControlRewritesEverySend) {
  InstructionRow row{sync, delay_word(9), explicit_send_word(64, 0x123, 1),
                     offset_send_word(100, 1), ret};
  ASSERT_TRUE(set_sender_control(row, 6));
  EXPECT_EQ(row, (InstructionRow{sync, delay_word(9), explicit_send_word(64, 0x123, 6),
                                 offset_send_word(100, 6), ret}));
}

TEST(InstructionRow, SetSenderControlLeavesControlOnlySendPicPairsAlone) {
  // A SENDPICP without direction only carries receive controls; its second
  // word is read as part of it, never as an instruction of its own.
  const PicPairWords silent = pic_pair_words(3, 0, 0, 0x1E00, 0x100);
  const PicPairWords sending = pic_pair_words(3, 0x10, 2, 0x1E00, 0x100);
  // The silent pair's second word reads as an Explicit send, so a walk that visited it would
  // rewrite its low bits to 5.
  ASSERT_EQ(classify_instruction(silent[1]), InstructionKind::ExplicitSend);
  InstructionRow row{sync, silent[0], silent[1], sending[0], sending[1], ret};
  ASSERT_TRUE(set_sender_control(row, 5));
  // Only the sending pair's first word changes, because control 2 has direction bits and control 0
  // has none.
  EXPECT_EQ(row, (InstructionRow{sync, silent[0], silent[1],
                                 pic_pair_words(3, 0x10, 5, 0x1E00, 0x100)[0], sending[1], ret}));

  InstructionRow only_silent{sync, silent[0], silent[1], ret};
  EXPECT_EQ(set_sender_control(only_silent, 5), schedule_error("sender payload"));
}

TEST(InstructionRow, SetSenderControlErrors) {
  InstructionRow row{sync, explicit_send_word(1, 0, 1), ret};
  // 0 and 8 fall outside 1-7 and fail before the row is walked; 7 is the field's maximum and
  // passes.
  EXPECT_EQ(set_sender_control(row, 0), schedule_error("send control"));
  EXPECT_EQ(set_sender_control(row, 8), schedule_error("send control"));
  InstructionRow no_payload{sync, ret};
  EXPECT_EQ(set_sender_control(no_payload, 1), schedule_error("sender payload"));
  EXPECT_TRUE(set_sender_control(row, 7));
}

TEST(InstructionRow, PatchSenderAddressUsesTheSendUnit) {
  // Controls 5 and 7 carry bit 0x4 and use 8-byte units (0x1008 / 8 = 0x201; 0x1004 is unaligned),
  // the others 4 (0x1004 / 4 = 0x401). 0x100000 / 4 and 0x200000 / 8 both give 0x40000, past 18
  // bits.
  const struct {
    std::uint8_t control;
    std::uint32_t address;
    std::optional<std::uint32_t> operand;
  } cases[] = {
      {5, 0x1004, std::nullopt}, {5, 0x1008, 0x201},          {1, 0x1002, std::nullopt},
      {1, 0x1004, 0x401},        {2, 0xFFFFC, 0x3FFFF},       {2, 0x100000, std::nullopt},
      {7, 0x1FFFF8, 0x3FFFF},    {7, 0x200000, std::nullopt}, {3, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << "control " << int(c.control) << " address " << c.address);
    const std::uint32_t send = explicit_send_word(64, 0, c.control);
    InstructionRow row{sync, delay_word(4), send, offset_send_word(9, c.control), ret};
    const auto patched = patch_sender_address(row, c.address);
    if (!c.operand) {
      EXPECT_EQ(patched, std::unexpected(ExchangeError::address(c.address)));
      continue;
    }
    ASSERT_TRUE(patched);
    EXPECT_EQ(row[2], explicit_send_word(64, *c.operand, c.control));
    // The following Offset send keeps both its operand and its control.
    EXPECT_EQ(row[3], offset_send_word(9, c.control));
  }
}

TEST(InstructionRow, PatchSenderAddressTouchesOnlyTheFirstExplicitSend) {
  InstructionRow row{sync, explicit_send_word(2, 0, 1), explicit_send_word(3, 0, 1), ret};
  ASSERT_TRUE(patch_sender_address(row, 0x40));
  // 0x40 / 4 = 0x10 lands only in the first Explicit send.
  EXPECT_EQ(row[1], explicit_send_word(2, 0x10, 1));
  EXPECT_EQ(row[2], explicit_send_word(3, 0, 1));

  InstructionRow no_send{sync, offset_send_word(2, 1), ret};
  // An Offset send alone gives nothing to patch, so the address error comes back.
  EXPECT_EQ(patch_sender_address(no_send, 0x40), std::unexpected(ExchangeError::address(0x40)));
}

} // namespace
} // namespace vexa_exchange
