/*
 * Checks the placement rules against small hand-built schedules. One table covers two controls in
 * the same cycle, where the previous receive's teardown or format end may be taken over. A sweep
 * checks that controls avoid a message's first two cycles. Worked numbers check the continuation
 * floor and its two failures.
 */
#include "exchange/builder/placement_rules.hpp"

#include <gtest/gtest.h>

#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange {
namespace {

using Kind = ReceiveEventKind;

// Kinds ordered before PairedPointer get an xpic control word and the rest a pic control word, so
// each case's control carries the word its kind calls for.
ReceiveEvent event(std::uint32_t time, Kind kind) {
  return {time, kind < Kind::PairedPointer ? xpic_control_word(1, 0) : pic_control_word(1, 0),
          kind};
}

// Where a new receive's control lands in a cycle in which the tile already
// applies a control, the new receive may take over the previous receive's
// format end or teardown; otherwise only a pointer and an ordinary source or
// teardown may share the cycle.
TEST(PlacementRules, ControlsSharingACycle) {
  struct Case {
    const char *name;
    Kind existing;
    Kind incoming;
    bool last_paired;
    bool row_paired;
    bool continues_format;
    std::uint32_t stream_start;
    bool collides;
  };
  const Case cases[] = {
      {"pointer with source", Kind::Pointer, Kind::Source, false, false, false, 90, false},
      {"teardown with pointer", Kind::Teardown, Kind::Pointer, false, false, false, 90, false},
      {"source on source", Kind::Source, Kind::Source, false, false, false, 90, true},
      {"pointer on pointer", Kind::Pointer, Kind::Pointer, false, false, false, 90, true},
      {"ordinary teardown taken over", Kind::Teardown, Kind::Source, false, false, false, 100,
       false},
      {"teardown not at the new stream start", Kind::Teardown, Kind::Source, false, false, false,
       101, true},
      {"ordinary teardown before a paired row", Kind::Teardown, Kind::PairedSource, false, true,
       false, 100, true},
      {"paired teardown taken over", Kind::PairedTeardown, Kind::PairedSource, true, true, true,
       100, false},
      {"paired teardown without format continuation", Kind::PairedTeardown, Kind::PairedSource,
       true, true, false, 100, true},
      {"format end taken over", Kind::PairedFormat, Kind::PairedPointer, true, true, true, 90,
       false},
      {"format end without continuation", Kind::PairedFormat, Kind::PairedPointer, true, true,
       false, 90, true},
  };
  // Every case puts the existing control, the previous stream end and the paired end all at cycle
  // 100, with the new control at 100 too. A teardown is taken over only when the window's stream
  // starts at 100: the 101 case collides. A paired takeover also needs `continues_format`.
  for (const Case &c : cases) {
    TileProgramSchedule tile;
    tile.insert_receive(0, event(100, c.existing));
    LastReceive last;
    last.paired = c.last_paired;
    last.stream_end = 100;
    last.has_paired_end = c.last_paired;
    last.paired_end = 100;
    tile.set_last_receive(last);
    ReceiveRowTiming row;
    row.paired = c.row_paired;
    ScheduledReceiverWindow window;
    window.events = {event(100, c.incoming)};
    window.stream_start = c.stream_start;
    window.continues_format = c.continues_format;
    EXPECT_EQ(window_collides(tile, row, window), c.collides) << c.name;
  }
}

// The message starts at 100, so only controls at 100 and 101 collide. The cycle before the start,
// a cycle two after it, and cycles inside the payload such as 149 are allowed.
TEST(PlacementRules, ControlsAvoidMessageStarts) {
  TileProgramSchedule tile;
  tile.insert_sender(0, {{}, 100, 150});
  ReceiveRowTiming row;
  for (const auto &[time, collides] : {std::pair{98u, false},
                                       {99u, false},
                                       {100u, true},
                                       {101u, true},
                                       {102u, false},
                                       {149u, false}}) {
    ScheduledReceiverWindow window;
    window.events = {event(time, Kind::Source)};
    EXPECT_EQ(window_collides(tile, row, window), collides) << time;
  }
}

// The expected floors match the larger of stream_end minus the source and payload_end minus
// pointer_time. First, 500 − 113 = 387 and 560 − 165 = 395 give 395. After payload_end drops to
// 400, 400 − 165 = 235 and 387 remains.
TEST(PlacementRules, ContinuationFloorKeepsStreamAndPayloadOrder) {
  ReceiveRowTiming ordinary;
  ordinary.source = 113;
  ordinary.pointer_time = 165;
  LastReceive last;
  last.stream_end = 500;
  last.payload_end = 560;
  EXPECT_EQ(receive_continuation_floor(ordinary, std::nullopt), 0u);
  EXPECT_EQ(receive_continuation_floor(ordinary, last), 395u);
  last.payload_end = 400;
  EXPECT_EQ(receive_continuation_floor(ordinary, last), 387u);

  // A paired row after an ordinary receive also waits for the data to land
  // before its format starts.
  ReceiveRowTiming paired;
  paired.paired = true;
  paired.paired_start = 20;
  paired.pointer_time = 600;
  last.payload_end = 700;
  // Expected 680 matches payload_end 700 minus paired_start 20, and it exceeds 500 − 20 = 480.
  EXPECT_EQ(receive_continuation_floor(paired, last), 680u);
  last.paired = true;
  // Once the previous receive is paired, only 500 − 20 = 480 is expected; 700 − 600 = 100 is
  // smaller.
  EXPECT_EQ(receive_continuation_floor(paired, last), 480u);

  // An ordinary row with no source has no stream start to compare, so the floor fails even though
  // a previous receive exists.
  ReceiveRowTiming sourceless;
  sourceless.pointer_time = 10;
  EXPECT_EQ(receive_continuation_floor(sourceless, last).error(),
            ExchangeError::schedule("receive source timing"));
  ReceiveRowTiming pointerless;
  pointerless.source = 10;
  EXPECT_EQ(receive_continuation_floor(pointerless, last).error(),
            ExchangeError::schedule("receive pointer event"));
}

} // namespace
} // namespace vexa_exchange
