/*
 * Tests `finalize_point_receiver`. The tests check that the source id replaces the placeholder in
 * the patched control, that bits outside the source field survive, and that the ninth word stays
 * zero. They also check that a patch index of 8 or a source of 8192 fails with the patch-index
 * schedule error.
 */
#include "exchange/fabric/point_receiver.hpp"

#include <gtest/gtest.h>

#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange {
namespace {

PointReceiver receiver_with_placeholder() {
  return {1,
          {layout::phase_entry_sync, xpic_control_word(113, 0), pic_control_word(48, 0),
           xpic_control_word(10, 0x640), delay_word(15), layout::return_word}};
}

TEST(PointReceiver, FinalizeWritesTheSourceIntoThePatchedControl) {
  const auto row = finalize_point_receiver(receiver_with_placeholder(), 1409);
  ASSERT_TRUE(row);
  EXPECT_EQ(*row, (InstructionRow{layout::phase_entry_sync, xpic_control_word(113, 1409),
                                  pic_control_word(48, 0), xpic_control_word(10, 0x640),
                                  delay_word(15), layout::return_word, 0, 0, 0}));
}

TEST(PointReceiver, FinalizeKeepsTheBitsAboveTheSourceField) {
  PointReceiver receiver = receiver_with_placeholder();
  receiver.patch_index = 7;
  // 0xFFFFE000 sets every bit above bit 12 and 0x555 is a placeholder source, so writing 8191, the
  // largest 13-bit id, must turn the word into all ones.
  receiver.words[7] = 0xFFFFE000 | 0x555;
  const auto row = finalize_point_receiver(receiver, 8191);
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)[7], 0xFFFFFFFFu);
  EXPECT_EQ((*row)[8], 0u);
}

TEST(PointReceiver, FinalizeRejectsAnUnpatchableIndexOrSource) {
  const auto error = std::unexpected(ExchangeError::schedule("point receiver patch index"));
  PointReceiver receiver = receiver_with_placeholder();
  // 8192 is the first id that no longer fits bits 0-12.
  EXPECT_EQ(finalize_point_receiver(receiver, 8192), error);
  receiver.patch_index = 8;
  EXPECT_EQ(finalize_point_receiver(receiver, 0), error);
}

} // namespace
} // namespace vexa_exchange
