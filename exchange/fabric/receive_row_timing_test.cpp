/*
 * Exercises receive_row_timing on rows built from the shared test shapes, from hand-made control
 * words and from the receive lowering. It checks each milestone, the horizon, the event list and
 * the exact Schedule error of every failing shape. Expected times are sums of control durations
 * from the row start plus the base.
 */
#include "exchange/fabric/receive_row_timing.hpp"

#include <gtest/gtest.h>

#include "exchange/testing/row_shapes.hpp"
#include "exchange/words/receive_lowering.hpp"

namespace vexa_exchange {
namespace {

using Kind = ReceiveEventKind;
using test::point_receiver_row;
using test::row_of;

// Builds the failing result itself, so a case can compare the whole ExchangeResult, error kind and
// context string included, in one EXPECT_EQ.
ExchangeResult<ReceiveRowTiming> schedule_error(const char *context) {
  return std::unexpected(ExchangeError::schedule(context));
}

TEST(ReceiveRowTiming, PointReceiverOnColumnThree) {
  const InstructionRow row = point_receiver_row(10, 3, 1409);
  const auto timing = receive_row_timing(row, 0);
  ASSERT_TRUE(timing);
  EXPECT_EQ(timing->source, 113u);
  EXPECT_EQ(timing->teardown, 123u);
  // Source 113 plus the 10-cycle stream gives the teardown at 123; the pointer follows 2·3 + 52 −
  // 10 = 48 cycles later at 171, and the row closes 15 cycles after that at 186.
  EXPECT_EQ(timing->pointer_time, 123u + 2 * 3 - 10 + 52);
  EXPECT_EQ(timing->pointer_address, 0u);
  EXPECT_EQ(timing->horizon, 186u);
  EXPECT_FALSE(timing->paired);
  EXPECT_EQ(timing->paired_start, std::nullopt);
  EXPECT_EQ(timing->paired_end, std::nullopt);
  // The events are the row's own control words, in row order.
  EXPECT_EQ(timing->events, (RowEventList{{113, row[1], Kind::Source},
                                          {123, row[2], Kind::Teardown},
                                          {171, row[3], Kind::Pointer}}));
}

// For these counts the pointer comes first at 171 and the teardown follows max(count − 52, 1)
// cycles later, so 64 gives 12 and 183; each horizon is 57 cycles past the teardown. The pointer
// value 0x14000 counts 4-byte words, so the byte address is 0x50000.
TEST(ReceiveRowTiming, LongReceivesTearDownAfterThePointer) {
  const struct {
    std::uint32_t count;
    std::uint32_t teardown;
    std::uint32_t horizon;
  } cases[] = {
      {52, 172, 229}, // one-cycle teardown after the pointer at 171
      {53, 172, 229}, // still one cycle
      {64, 183, 240},
      {4148, 4267, 4324}, // a 4096-cycle teardown
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.count);
    const auto timing = receive_row_timing(point_receiver_row(c.count, 3, 66, 0x14000), 0);
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->source, 113u);
    EXPECT_EQ(timing->pointer_time, 171u);
    EXPECT_EQ(timing->pointer_address, 0x50000u);
    EXPECT_EQ(timing->teardown, c.teardown);
    EXPECT_EQ(timing->horizon, c.horizon);
  }
}

// A base of 1000 is added to every time, events and horizon alike: 113, 171 and 186 become 1113,
// 1171 and 1186.
TEST(ReceiveRowTiming, BaseShiftsEveryTime) {
  const auto timing = receive_row_timing(point_receiver_row(10, 3, 1409), 1000);
  ASSERT_TRUE(timing);
  EXPECT_EQ(timing->source, 1113u);
  EXPECT_EQ(timing->events[2].time, 1171u);
  EXPECT_EQ(timing->horizon, 1186u);
}

// A paired receiver row in the shape the topology lowers it, read back.
TEST(ReceiveRowTiming, PairedRowRoundTripsThroughTheLowering) {
  // Source, teardown, format start (low value 1), paired pointer and format end (low value 0), in
  // schedule order; the lowered row must read back to the same times, kinds and values.
  const RowEventList events{ReceiveEvent::xpic(100, 0x2000 | 66), ReceiveEvent::xpic(110, 0x2640),
                            ReceiveEvent::pic(157, 0x40001),
                            ReceiveEvent::pic(159, 0, Kind::PairedPointer),
                            ReceiveEvent::pic(167, 0x40000)};
  // The row opens with the entry sync and closes with the Return; the horizon of 174 given to the
  // lowering is what the read-back must report.
  std::vector<std::uint32_t> words{layout::phase_entry_sync};
  VectorWordSink sink(words);
  std::uint32_t now = 0;
  ASSERT_TRUE(lower_receive_events(sink, now, events.span(), 174, SendPicPairAlignment::Free));
  words.push_back(layout::return_word);
  const auto row = instruction_row_from(words);
  ASSERT_TRUE(row);

  const auto timing = receive_row_timing(*row, 0);
  ASSERT_TRUE(timing);
  EXPECT_TRUE(timing->paired);
  EXPECT_EQ(timing->source, 100u);
  EXPECT_EQ(timing->teardown, 110u);
  EXPECT_EQ(timing->paired_start, 157u);
  EXPECT_EQ(timing->pointer_time, 159u);
  EXPECT_EQ(timing->paired_end, 167u);
  EXPECT_EQ(timing->horizon, 174u);
  ASSERT_EQ(timing->events.size(), 5u);
  // Comparing kinds also checks the pointer's relabelling to PairedPointer, which check_complete
  // applies to every paired row.
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(timing->events[i].time, events[i].time);
    EXPECT_EQ(timing->events[i].kind, events[i].kind) << i;
    EXPECT_EQ(timing->events[i].value(), events[i].value()) << i;
  }
}

TEST(ReceiveRowTiming, SendPicPairControlsTakeEffectACycleAfterItStarts) {
  // The 9-cycle delay starts the SENDPICP at 9, so both of its controls land at 10; the pair runs
  // to 14 and the 3-cycle teardown ends at 17, which is also the horizon.
  const PicPairWords pair = pic_pair_words(5, 0, 0, 66, 0x100);
  const auto timing =
      receive_row_timing(row_of({delay_word(9), pair[0], pair[1], xpic_control_word(3, 0x640)}), 0);
  ASSERT_TRUE(timing);
  EXPECT_EQ(timing->events, (RowEventList{ReceiveEvent::xpic(10, 66),
                                          ReceiveEvent::pic(10, 0x100),
                                          {17, xpic_control_word(3, 0x640), Kind::Teardown}}));
  // 0x100 words is byte address 0x400.
  EXPECT_EQ(timing->pointer_address, 0x400u);
  EXPECT_EQ(timing->horizon, 17u);
}

// Each row fails with exactly the named context; a duplicate milestone is reported during
// classification, before the completeness check runs on the same row.
TEST(ReceiveRowTiming, Errors) {
  const std::uint32_t source = xpic_control_word(5, 66);
  const std::uint32_t teardown = xpic_control_word(5, 0x640);
  const std::uint32_t pointer = pic_control_word(5, 0x100);
  const std::uint32_t start = pic_control_word(5, 0x40001);
  const std::uint32_t end = pic_control_word(5, 0x40000);
  // Zeroing the entry word makes an otherwise valid row fail the first check.
  InstructionRow no_entry = point_receiver_row(10, 3, 1);
  no_entry[0] = 0;
  // The base defaults to 0; the overflow case sets it to 0xFFFFFFA0, which leaves 95 cycles before
  // the clock wraps, fewer than the 186 the row needs. The incomplete-paired cases are a start
  // marker without an end and two rows that have a paired mux control but no start marker.
  const struct {
    const char *context;
    InstructionRow row;
    std::uint32_t base = 0;
  } cases[] = {
      {"receive row entry", no_entry},
      {"receive row return", {layout::phase_entry_sync, source}},
      {"receive event horizon overflow", point_receiver_row(10, 3, 1), 0xFFFFFFA0},
      {"multiple receive teardowns", row_of({source, teardown, pointer, teardown})},
      {"multiple receive pointers", row_of({source, pointer, teardown, pointer})},
      {"multiple paired format starts", row_of({source, start, pointer, start, end})},
      {"multiple paired format ends", row_of({start, end, pointer, end})},
      {"paired receive format value", row_of({source, pic_control_word(5, 0x40003)})},
      {"multiple receive sources", row_of({source, pointer, source, teardown})},
      {"incomplete paired receive format", row_of({start, pointer, source, teardown})},
      {"incomplete paired receive format",
       row_of({xpic_control_word(5, 0x2000 | 66), pointer, teardown})},
      {"incomplete paired receive format", row_of({source, pointer, xpic_control_word(5, 0x2640)})},
      {"incomplete ordinary receive mux", row_of({})},
      {"incomplete ordinary receive mux", row_of({source, pointer})},
      {"incomplete ordinary receive mux", row_of({pointer, teardown})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.context);
    EXPECT_EQ(receive_row_timing(c.row, c.base), schedule_error(c.context));
  }
}

// A row made only of PIC controls is paired and succeeds without any source or teardown; its
// pointer becomes PairedPointer, and 0x10 words gives byte address 0x40.
TEST(ReceiveRowTiming, PairedRowNeedsNoMuxControlsButTurnsPointersPaired) {
  const auto timing =
      receive_row_timing(row_of({pic_control_word(5, 0x40002), pic_control_word(2, 0x10),
                                 pic_control_word(3, 0x40000)}),
                         0);
  ASSERT_TRUE(timing);
  EXPECT_TRUE(timing->paired);
  EXPECT_EQ(timing->source, std::nullopt);
  EXPECT_EQ(timing->events[1].kind, Kind::PairedPointer);
  EXPECT_EQ(timing->pointer_address, 0x40u);
}

} // namespace
} // namespace vexa_exchange
