/*
 * Checks sender_row_timing on point-to-point sender rows from the test helper across fabric times
 * and lengths, on a hand-built row with delays around its sends, and on each failure it reports,
 * including the exact overflow boundary.
 */
#include "exchange/fabric/sender_row_timing.hpp"

#include <gtest/gtest.h>

#include "exchange/testing/row_shapes.hpp"

namespace vexa_exchange {
namespace {

using test::point_sender_row;
using test::row_of;

// The payload starts 112 - t cycles in: 112 - 100 = 12, and for t = -78 it is 190, so 4148 words
// end at 4338.
TEST(SenderRowTiming, PointToPointRows) {
  const struct {
    std::int32_t t;
    std::uint32_t count;
    SenderRowTiming timing;
  } cases[] = {
      {112, 10, {0, 10, 10}},  // no delay before or after
      {100, 10, {12, 22, 22}}, // waits 112 - t first
      {112, 1, {0, 1, 6}},     // t - c > 106: trailing delay
      {112, 64, {0, 64, 64}},  // one explicit send
      {112, 65, {0, 65, 65}},  // explicit 64 + offset 1
      {-78, 4148, {190, 4338, 4338}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << "t " << c.t << " count " << c.count);
    EXPECT_EQ(sender_row_timing(point_sender_row(c.t, c.count), 0), c.timing);
  }
  // A base of 1000 shifts all three times.
  EXPECT_EQ(sender_row_timing(point_sender_row(100, 10), 1000),
            (SenderRowTiming{1012, 1022, 1022}));
}

TEST(SenderRowTiming, PayloadSpansFromFirstToLastSend) {
  const InstructionRow row = row_of({delay_word(3), explicit_send_word(4, 0, 1), delay_word(5),
                                     offset_send_word(6, 1), delay_word(7)});
  // The sends span 3 to 3 + 4 + 5 + 6 = 18, taking in the delay between them; the horizon adds the
  // last delay of 7.
  EXPECT_EQ(sender_row_timing(row, 0), (SenderRowTiming{3, 18, 25}));
}

TEST(SenderRowTiming, Errors) {
  const auto error = [](const char *context) {
    return std::unexpected(ExchangeError::schedule(context));
  };
  InstructionRow no_entry = point_sender_row(112, 10);
  no_entry[0] = sync_word(2);
  EXPECT_EQ(sender_row_timing(no_entry, 0), error("sender row entry"));
  EXPECT_EQ(sender_row_timing({layout::phase_entry_sync, explicit_send_word(1, 0, 1)}, 0),
            error("sender row return"));
  EXPECT_EQ(sender_row_timing(row_of({}), 0), error("sender payload"));
  EXPECT_EQ(sender_row_timing(row_of({delay_word(8), pic_control_word(2, 0)}), 0),
            error("sender payload"));
  // The row lasts 10 cycles: 0xFFFFFFF7 + 10 passes 2^32 - 1, while 0xFFFFFFF5 + 10 reaches it
  // exactly.
  EXPECT_EQ(sender_row_timing(point_sender_row(112, 10), 0xFFFFFFF7),
            error("sender event horizon overflow"));
  EXPECT_TRUE(sender_row_timing(point_sender_row(112, 10), 0xFFFFFFF5));
}

} // namespace
} // namespace vexa_exchange
