/*
 * Exercises scheduled_receive_window on timings read from rows at base 0, placed at chosen offsets
 * and lengths after chosen previous receives. The cases cover the shifted spans and horizon, the
 * move of ordinary teardowns to the stream end, pointer and format continuation with the variants
 * that break them, a paired row streaming from its format start, and each error context.
 */
#include "exchange/fabric/receive_window.hpp"

#include <gtest/gtest.h>

#include "exchange/testing/row_shapes.hpp"

namespace vexa_exchange {
namespace {

using Kind = ReceiveEventKind;
using test::point_receiver_row;
using test::row_of;

// Reads a row at base 0 and reports the read's error text as a test failure.
ReceiveRowTiming timing_of(const InstructionRow &row) {
  auto timing = receive_row_timing(row, 0);
  EXPECT_TRUE(timing) << timing.error().debug();
  return *timing;
}

// Keeps only time and kind, so expectations do not depend on the encoded control words.
std::vector<std::pair<std::uint32_t, Kind>> times_and_kinds(const RowEventList &events) {
  std::vector<std::pair<std::uint32_t, Kind>> out;
  for (const ReceiveEvent &event : events)
    out.emplace_back(event.time, event.kind);
  return out;
}

using TimesAndKinds = std::vector<std::pair<std::uint32_t, Kind>>;

// At offset 1000 the stream spans 1113 to 1123 and the payload 1171 to 1181; the row's shifted
// horizon of 1186 is later than both, so it becomes the window's horizon.
TEST(ReceiveWindow, PointReceiverPlacedAtAnOffset) {
  const auto window =
      scheduled_receive_window(timing_of(point_receiver_row(10, 3, 1409)), 1000, 10, std::nullopt);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->stream_start, 1113u);
  EXPECT_EQ(window->stream_end, 1123u);
  EXPECT_EQ(window->payload_start, 1171u);
  EXPECT_EQ(window->payload_end, 1181u);
  EXPECT_EQ(window->horizon, 1186u);
  EXPECT_EQ(window->address, 0u);
  EXPECT_FALSE(window->continues_format);
  EXPECT_EQ(times_and_kinds(window->events),
            (TimesAndKinds{{1113, Kind::Source}, {1123, Kind::Teardown}, {1171, Kind::Pointer}}));
}

TEST(ReceiveWindow, OrdinaryTeardownMovesToTheStreamEnd) {
  // The 60-word row tears down at 179; the stream of 60 ends at 173.
  const ReceiveRowTiming timing = timing_of(point_receiver_row(60, 3, 66));
  ASSERT_EQ(timing.teardown, 179u);
  const auto window = scheduled_receive_window(timing, 0, 60, std::nullopt);
  ASSERT_TRUE(window);
  EXPECT_EQ(times_and_kinds(window->events),
            (TimesAndKinds{{113, Kind::Source}, {171, Kind::Pointer}, {173, Kind::Teardown}}));
  // The payload ends at 171 + 60 = 231, so the horizon of 236 is the row's own, 5 cycles beyond
  // the data.
  EXPECT_EQ(window->horizon, 236u);

  // A stream that ends exactly at the pointer shares its cycle with it.
  const auto shared = scheduled_receive_window(timing, 0, 58, std::nullopt);
  ASSERT_TRUE(shared);
  // 113 + 58 = 171; the stable sort leaves the moved teardown after the pointer it ties with, as
  // in the row.
  EXPECT_EQ(times_and_kinds(shared->events),
            (TimesAndKinds{{113, Kind::Source}, {171, Kind::Pointer}, {171, Kind::Teardown}}));
}

TEST(ReceiveWindow, HorizonIsTheLatestOfRowDataAndStream) {
  const ReceiveRowTiming timing = timing_of(point_receiver_row(10, 3, 66));
  // A length longer than the row's own receive pushes the horizon out.
  const auto window = scheduled_receive_window(timing, 0, 100, std::nullopt);
  ASSERT_TRUE(window);
  // 171 + 100 = 271 reaches past the row's own horizon of 186, so the payload end sets the
  // horizon.
  EXPECT_EQ(window->payload_end, 271u);
  EXPECT_EQ(window->horizon, 271u);
}

TEST(ReceiveWindow, ContiguousOrdinaryReceiveKeepsTheRunningPointer) {
  const ReceiveRowTiming timing = timing_of(point_receiver_row(10, 3, 66, 0x100));
  ASSERT_EQ(timing.pointer_address, 0x400u);
  // The previous payload ends at byte 0x400, where this row's pointer points, so the pointer event
  // is dropped; the payload is still timed from the pointer's cycle, 171.
  LastReceive last;
  last.has_next_address = true;
  last.next_address = 0x400;
  last.stream_end = 50;
  last.payload_end = 60;
  const auto kept = scheduled_receive_window(timing, 0, 10, last);
  ASSERT_TRUE(kept);
  EXPECT_EQ(times_and_kinds(kept->events),
            (TimesAndKinds{{113, Kind::Source}, {123, Kind::Teardown}}));
  EXPECT_EQ(kept->payload_start, 171u);

  // Each variant breaks one condition of the continuation, so all three events, the pointer
  // included, are kept.
  const struct {
    const char *name;
    LastReceive last;
  } not_contiguous[] = {
      {"elsewhere",
       [&] {
         auto l = last;
         l.next_address = 0x404;
         return l;
       }()},
      {"no next address",
       [&] {
         auto l = last;
         l.has_next_address = false;
         return l;
       }()},
      {"paired before",
       [&] {
         auto l = last;
         l.paired = true;
         return l;
       }()},
  };
  for (const auto &c : not_contiguous) {
    SCOPED_TRACE(c.name);
    const auto window = scheduled_receive_window(timing, 0, 10, c.last);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->events.size(), 3u);
  }
}

// A paired row: source 100, teardown 110, start 157, pointer 159, end 167.
ReceiveRowTiming paired_timing(std::uint32_t direction) {
  // Durations accumulate from 0: 100, then 110, 157, 159 and 167, and the 7-cycle delay closes the
  // row at 174; the direction is the start marker's low value.
  return timing_of(row_of({xpic_control_word(100, 0x2000 | 66), xpic_control_word(10, 0x2640),
                           pic_control_word(47, 0x40000 | direction), pic_control_word(2, 0),
                           pic_control_word(8, 0x40000), delay_word(7)}));
}

TEST(ReceiveWindow, PairedReceiveContinuingTheFormatDropsItsStartMarker) {
  // The previous format ended at 1157, which is this row's start of 157 at offset 1000, in the
  // same direction 1, so the start marker is dropped and four events remain.
  LastReceive last;
  last.format_active = true;
  last.format_value = 1;
  last.has_paired_end = true;
  last.paired_end = 1157;
  last.paired = true;
  last.stream_end = 1100;
  last.payload_end = 1150;
  const auto window = scheduled_receive_window(paired_timing(1), 1000, 10, last);
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->continues_format);
  EXPECT_EQ(window->stream_start, 1100u);
  // Paired teardowns stay where the row put them.
  EXPECT_EQ(times_and_kinds(window->events), (TimesAndKinds{{1100, Kind::PairedSource},
                                                            {1110, Kind::PairedTeardown},
                                                            {1159, Kind::PairedPointer},
                                                            {1167, Kind::PairedFormat}}));

  // Changing the direction, or moving the previous end by one cycle, breaks the match, so the
  // start marker stays and all five events remain.
  const struct {
    const char *name;
    std::uint32_t direction;
    std::uint32_t paired_end;
  } not_continued[] = {{"other direction", 2, 1157}, {"format ended elsewhere", 1, 1156}};
  for (const auto &c : not_continued) {
    SCOPED_TRACE(c.name);
    LastReceive other = last;
    other.paired_end = c.paired_end;
    const auto fresh = scheduled_receive_window(paired_timing(c.direction), 1000, 10, other);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->continues_format);
    EXPECT_EQ(fresh->events.size(), 5u);
  }
}

// The start marker at 5 lands at 15 and opens the 4-cycle stream to 19; the pointer 2 cycles later
// gives a payload from 17 to 21, and 21 is the horizon.
TEST(ReceiveWindow, PairedRowWithoutSourceStreamsFromItsFormatStart) {
  const ReceiveRowTiming timing = timing_of(row_of(
      {pic_control_word(5, 0x40002), pic_control_word(2, 0x10), pic_control_word(3, 0x40000)}));
  const auto window = scheduled_receive_window(timing, 10, 4, std::nullopt);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->stream_start, 15u);
  EXPECT_EQ(window->stream_end, 19u);
  EXPECT_EQ(window->payload_start, 17u);
  EXPECT_EQ(window->horizon, 21u);
}

TEST(ReceiveWindow, Errors) {
  const auto error = [](const char *context) {
    return std::unexpected(ExchangeError::schedule(context));
  };
  const ReceiveRowTiming point = timing_of(point_receiver_row(10, 3, 66));
  // Offset 0xFFFFFF50 leaves 175 cycles below the 32-bit limit: the events up to 171 fit but the
  // row horizon of 186 does not.
  EXPECT_EQ(scheduled_receive_window(point, 0xFFFFFF50, 10, std::nullopt),
            error("receive offset overflow"));
  // Offset 0xFFFFFFFF − 186 puts the horizon exactly on the largest value, which is still
  // accepted.
  EXPECT_EQ(scheduled_receive_window(point, 0xFFFFFFFF - 186, 1, std::nullopt)->horizon,
            0xFFFFFFFFu);

  // Without its source, an ordinary timing has neither a source nor a paired start to stream from.
  ReceiveRowTiming no_source = point;
  no_source.source.reset();
  EXPECT_EQ(scheduled_receive_window(no_source, 0, 10, std::nullopt),
            error("receive source timing"));

  // 113 + (0xFFFFFFFF − 112) is one past the limit; with the second length the stream end fits
  // from 113, but the payload end from 171 does not.
  EXPECT_EQ(scheduled_receive_window(point, 0, 0xFFFFFFFF - 112, std::nullopt),
            error("receive source timing overflow"));
  EXPECT_EQ(scheduled_receive_window(point, 0, 0xFFFFFFFF - 150, std::nullopt),
            error("receive payload timing overflow"));

  // Without a pointer time there is no payload start, even though the stream itself is well
  // defined.
  ReceiveRowTiming no_pointer = point;
  no_pointer.pointer_time.reset();
  EXPECT_EQ(scheduled_receive_window(no_pointer, 0, 10, std::nullopt),
            error("receive pointer event"));

  // A zero-length stream tears down as it starts.
  EXPECT_EQ(scheduled_receive_window(point, 0, 0, std::nullopt),
            error("incompatible simultaneous receive controls"));
}

} // namespace
} // namespace vexa_exchange
