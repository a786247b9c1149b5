/*
 * Tests the receive-event lowering and the delay fill by running `lower_receive_events` into a
 * vector sink after a chosen number of filler words. Each test then compares the emitted words,
 * the final cycle and the groups the observer saw. The filler words let alignment cases put the
 * first lowered word at an odd or even program index. They are erased afterwards, so expectations
 * list only the lowered words. Failures are compared against `ExchangeError::schedule` with the
 * context of the check that refused the input.
 */
#include "exchange/words/receive_lowering.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "exchange/words/delay_fill.hpp"
#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange {
namespace {

using Words = std::vector<std::uint32_t>;

// Keeps every reported group in order, so a test can check each group's pair flag, deadline,
// consumed count and next start.
struct Recorder final : ReceiveGroupObserver {
  std::vector<LoweredReceiveGroup> groups;
  void group_lowered(const LoweredReceiveGroup &group) override { groups.push_back(group); }
};

// Runs the lowering after `prefix` words already in the program.
struct Lowering {
  Words words;
  std::uint32_t now;
  Recorder recorder;
  ExchangeResult<void> result;

  // The `prefix` fillers are in `words` before the sink is built, so `words_written` starts at
  // `prefix`, and that is what the alignment checks count from.
  Lowering(std::uint32_t start, std::vector<ReceiveEvent> events, std::uint32_t horizon,
           SendPicPairAlignment alignment = SendPicPairAlignment::Free, std::size_t prefix = 0)
      : words(prefix, delay_word(1)), now(start) {
    VectorWordSink sink(words);
    result = lower_receive_events(sink, now, events, horizon, alignment, &recorder);
    // Runs on failure too, so `words` then holds just the partial lowering without the fillers.
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(prefix));
  }
};

ReceiveEvent pointer(std::uint32_t time, std::uint32_t value = 0x1234) {
  return ReceiveEvent::pic(time, value);
}
ReceiveEvent source(std::uint32_t time, std::uint32_t tile = 0x123) {
  return ReceiveEvent::xpic(time, tile);
}

TEST(DelayFill, LongDelaysComeFirst) {
  Words words;
  VectorWordSink sink(words);
  append_delays(sink, 0);
  EXPECT_TRUE(words.empty());
  // 2 * 0x80000 + 5 cycles give two words of the longest delay, 0x80000 cycles each, which is what
  // each literal stands for, then one 5-cycle delay.
  append_delays(sink, 2 * 0x80000 + 5);
  EXPECT_EQ(words, (Words{0x40A7FFFF, 0x40A7FFFF, delay_word(5)}));
  EXPECT_EQ(delay_words_for(0), 0u);
  EXPECT_EQ(delay_words_for(0x80000), 1u);
  EXPECT_EQ(delay_words_for(0x80001), 2u);
  // 0xFFFFFFFF / 0x80000 is just under 8192, so rounding up takes 8192 words.
  EXPECT_EQ(delay_words_for(0xFFFFFFFF), 8192u);
}

TEST(ReceiveLowering, SingleControlEndsAtItsTime) {
  // From cycle 0 the PIC control covers 10 cycles and ends at its event time 10; a 10-cycle delay
  // then reaches the horizon 20.
  Lowering pic(0, {pointer(10, 0)}, 20);
  ASSERT_TRUE(pic.result);
  EXPECT_EQ(pic.words, (Words{pic_control_word(10, 0), delay_word(10)}));
  EXPECT_EQ(pic.now, 20u);
}

TEST(ReceiveLowering, ControlBeyondItsReachIsPrecededByADelay) {
  // XPIC reaches 4096 cycles: 5000 cycles need a 904-cycle delay first.
  Lowering xpic(100, {source(5100)}, 5100);
  ASSERT_TRUE(xpic.result);
  EXPECT_EQ(xpic.words, (Words{delay_word(904), xpic_control_word(4096, 0x123)}));
  // The cycle field holds the length minus one: 4096 cycles are stored as 4095.
  EXPECT_EQ(layout::xpic_control_cycles.get(xpic.words[1]), 4095u);

  // PIC reaches 128 cycles; the lead itself needs two delays.
  Lowering pic(0, {pointer(0x80000 + 200)}, 0x80000 + 200);
  ASSERT_TRUE(pic.result);
  // The lead is 0x80000 + 200 - 128 = 0x80000 + 72 cycles, more than one delay word holds, so it
  // is split 0x80000 + 72.
  EXPECT_EQ(pic.words, (Words{delay_word(0x80000), delay_word(72), pic_control_word(128, 0x1234)}));
}

TEST(ReceiveLowering, EventWordKeepsEverythingButItsCycles) {
  ReceiveEvent stale = ReceiveEvent::xpic(30, 0x2640);
  stale.word = xpic_control_word(4096, 0x2640);
  // Only the cycle count is rebuilt, from 4096 to 30 - 20 = 10; the tile 0x2640 in the stale word
  // is kept.
  Lowering lowered(20, {stale}, 30);
  ASSERT_TRUE(lowered.result);
  EXPECT_EQ(lowered.words, (Words{xpic_control_word(10, 0x2640)}));
}

TEST(ReceiveLowering, PairBecomesOneSendPicPairStartingACycleEarly) {
  // The SENDPICP starts at 49 and lasts until the horizon (51 < 64 cycles).
  Lowering lowered(0, {pointer(50), source(50)}, 100);
  ASSERT_TRUE(lowered.result);
  const PicPairWords pair = pic_pair_words(51, 0, 0, 0x123, 0x1234);
  EXPECT_EQ(lowered.words, (Words{delay_word(49), pair[0], pair[1]}));
  EXPECT_EQ(lowered.now, 100u);
  ASSERT_EQ(lowered.recorder.groups.size(), 1u);
  EXPECT_TRUE(lowered.recorder.groups[0].pair);
  EXPECT_EQ(lowered.recorder.groups[0].deadline, 100u);
  EXPECT_EQ(lowered.recorder.groups[0].events_done, 2u);
  EXPECT_EQ(lowered.recorder.groups[0].time, 100u);
}

TEST(ReceiveLowering, PairLastsAtMost64CyclesAndUntilTheNextGroup) {
  // The pair starts at 0 and is capped at 64 cycles; the remaining 200 - 64 = 136 cycles become a
  // delay.
  Lowering capped(0, {source(1, 0x640), pointer(1, 0x40002)}, 200);
  ASSERT_TRUE(capped.result);
  const PicPairWords marker = pic_pair_words(64, 0, 0, 0x640, 0x40002);
  EXPECT_EQ(capped.words, (Words{marker[0], marker[1], delay_word(136)}));
  EXPECT_EQ(marker[0] >> 27 & 1, 1u);

  // The pair runs from 0 only to 4, because the XPIC control at 5 needs its one cycle from 4 to 5.
  Lowering short_pair(0, {pointer(1), source(1), source(5, 0x640)}, 5);
  ASSERT_TRUE(short_pair.result);
  const PicPairWords pair = pic_pair_words(4, 0, 0, 0x123, 0x1234);
  EXPECT_EQ(short_pair.words, (Words{pair[0], pair[1], xpic_control_word(1, 0x640)}));
  ASSERT_EQ(short_pair.recorder.groups.size(), 2u);
  EXPECT_EQ(short_pair.recorder.groups[0].deadline, 4u);
  EXPECT_EQ(short_pair.recorder.groups[0].time, 4u);
  EXPECT_FALSE(short_pair.recorder.groups[1].pair);
  EXPECT_EQ(short_pair.recorder.groups[1].events_done, 3u);
  EXPECT_EQ(short_pair.recorder.groups[1].time, 5u);
}

TEST(ReceiveLowering, AdjacentPairNeedsNoDelayAndAlignsOnlyOnEvenCounts) {
  const PicPairWords pair = pic_pair_words(9, 0, 0, 0x123, 0x1234);
  for (const std::size_t prefix : {0u, 1u}) {
    SCOPED_TRACE(prefix);
    // With `now` 10 and events at 11 the pair starts at once, lasting 19 - 10 = 9 cycles; without
    // alignment the prefix parity does not matter.
    Lowering free(10, {pointer(11), source(11)}, 19, SendPicPairAlignment::Free, prefix);
    ASSERT_TRUE(free.result);
    EXPECT_EQ(free.words, (Words{pair[0], pair[1]}));
  }
  Lowering even(10, {pointer(11), source(11)}, 19, SendPicPairAlignment::EvenWordIndex, 2);
  ASSERT_TRUE(even.result);
  EXPECT_EQ(even.words, (Words{pair[0], pair[1]}));
  // There is no lead to split, so an odd index for the SENDPICP cannot be corrected and the
  // lowering fails.
  Lowering odd(10, {pointer(11), source(11)}, 19, SendPicPairAlignment::EvenWordIndex, 3);
  EXPECT_EQ(odd.result, std::unexpected(ExchangeError::instruction_alignment()));
}

// The pair starts at `lead` and lasts 2 cycles. The lead is cut into as many delays as make
// `prefix` plus their count even. For example, 5 after prefix 0 becomes 4 + 1, and 0x80001 after
// prefix 1 needs three words, 0x7FFFF + 1 + 1.
TEST(ReceiveLowering, AlignmentSplitsTheLeadIntoAnEvenNumberOfDelays) {
  const struct {
    std::uint32_t lead;
    std::size_t prefix;
    Words delays;
  } cases[] = {
      {5, 1, {delay_word(5)}},
      {5, 0, {delay_word(4), delay_word(1)}},
      {5, 2, {delay_word(4), delay_word(1)}},
      {2, 2, {delay_word(1), delay_word(1)}},
      {0x80001, 0, {delay_word(0x80000), delay_word(1)}},
      {0x80001, 1, {delay_word(0x7FFFF), delay_word(1), delay_word(1)}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lead << " after " << c.prefix);
    const std::uint32_t time = c.lead + 1;
    Lowering lowered(0, {pointer(time), source(time)}, time + 1,
                     SendPicPairAlignment::EvenWordIndex, c.prefix);
    ASSERT_TRUE(lowered.result);
    Words expected = c.delays;
    const PicPairWords pair = pic_pair_words(2, 0, 0, 0x123, 0x1234);
    expected.insert(expected.end(), pair.begin(), pair.end());
    EXPECT_EQ(lowered.words, expected);
    EXPECT_EQ((c.prefix + c.delays.size()) % 2, 0u);
  }
  // One cycle cannot be split over two delays.
  Lowering tight(0, {pointer(2), source(2)}, 3, SendPicPairAlignment::EvenWordIndex, 2);
  EXPECT_EQ(tight.result, std::unexpected(ExchangeError::instruction_alignment()));
}

TEST(ReceiveLowering, FillsDelaysToTheHorizonWithoutReturn) {
  // With no events only delays fill from 7 to the horizon, and no group is reported.
  Lowering empty(7, {}, 7 + 0x80000 + 3);
  ASSERT_TRUE(empty.result);
  EXPECT_EQ(empty.words, (Words{delay_word(0x80000), delay_word(3)}));
  EXPECT_EQ(empty.now, 7u + 0x80000 + 3);
  EXPECT_TRUE(empty.recorder.groups.empty());
}

TEST(ReceiveLowering, RejectsUnencodableEventsWithTheirContext) {
  ReceiveEvent not_a_control = source(5);
  not_a_control.word = delay_word(3);
  const struct {
    const char *context;
    std::uint32_t now;
    std::vector<ReceiveEvent> events;
    std::uint32_t horizon;
  } cases[] = {
      {"receive event order", 10, {pointer(5)}, 20},
      {"receive control issue interval", 10, {pointer(10)}, 20},
      {"receive timed event", 0, {not_a_control}, 20},
      {"receive control at phase entry", 0, {pointer(0), source(0)}, 20},
      {"plan delay order", 5, {pointer(5), source(5)}, 20},
      {"plan delay order", 10, {}, 9},
      {"plan delay order", 0, {pointer(10)}, 9},
      {"receive control order", 0, {pointer(10), source(10)}, 8},
      {"empty SENDPICP interval", 0, {pointer(10), source(10)}, 9},
      {"SENDPICP PIC control", 0, {source(10), source(10, 0x640)}, 20},
      {"SENDPICP XPIC control", 0, {pointer(10), pointer(10, 0x40001)}, 20},
      {"incompatible simultaneous receive controls",
       0,
       {pointer(10), source(10), source(10, 0x640)},
       20},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.context);
    Lowering lowered(c.now, c.events, c.horizon);
    EXPECT_EQ(lowered.result, std::unexpected(ExchangeError::schedule(c.context)));
  }
}

} // namespace
} // namespace vexa_exchange
