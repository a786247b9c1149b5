/*
 * Checks how receive events take their kind from a control's value. It checks that the factories
 * build control words whose values read back, and which pairs of events may share a cycle. It also
 * checks that the simultaneity check rejects a bad group wherever it sits in the list.
 */
#include "exchange/words/receive_event.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace vexa_exchange {
namespace {

using Kind = ReceiveEventKind;

// Bit 13 (0x2000) marks the paired XPIC kinds, and source 0x640 reads as teardown. Any PIC value
// with bit 18 set is PairedFormat, whatever its low bits. Words of other forms give no kind.
TEST(ReceiveEvent, KindFollowsTheControlValue) {
  const struct {
    std::uint32_t word;
    std::optional<Kind> kind;
  } cases[] = {
      {xpic_control_word(113, 1409), Kind::Source},
      {xpic_control_word(10, 0x640), Kind::Teardown},
      {xpic_control_word(1, 0x2000 | 1409), Kind::PairedSource},
      {xpic_control_word(1, 0x2640), Kind::PairedTeardown},
      {pic_control_word(52, 0x14000), Kind::Pointer},
      {pic_control_word(1, 0x40001), Kind::PairedFormat},
      {pic_control_word(1, 0x40000), Kind::PairedFormat},
      {delay_word(5), std::nullopt},
      {0x43A00000, std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(receive_control_kind(c.word), c.kind) << std::hex << c.word;
}

TEST(ReceiveEvent, FactoriesBuildControlWordsAndKeepTheValue) {
  const ReceiveEvent source = ReceiveEvent::xpic(7, 0x2000 | 66);
  EXPECT_EQ(source.kind, Kind::PairedSource);
  EXPECT_EQ(classify_instruction(source.word), InstructionKind::XpicControl);
  EXPECT_EQ(source.value(), 0x2000u | 66u);
  EXPECT_TRUE(source.is_xpic());

  // Only the explicit-kind factory yields PairedPointer; value 0 alone would classify as Pointer.
  const ReceiveEvent pointer = ReceiveEvent::pic(9, 0, Kind::PairedPointer);
  EXPECT_EQ(pointer.kind, Kind::PairedPointer);
  EXPECT_EQ(classify_instruction(pointer.word), InstructionKind::PicControl);
  EXPECT_FALSE(pointer.is_xpic());
  EXPECT_EQ(ReceiveEvent::pic(9, 0x40002).kind, Kind::PairedFormat);
  // 0x3FFFF is the largest value with bit 18 clear, so it stays a pointer and reads back whole.
  EXPECT_EQ(ReceiveEvent::pic(9, 0x3FFFF).value(), 0x3FFFFu);
}

// Paired XPIC kinds, PairedPointer and PairedFormat fail with anything, and two XPIC or two PIC
// events fail together.
TEST(ReceiveEvent, OnlyAPointerWithAnOrdinaryMuxControlMayCoincide) {
  const ReceiveEvent pointer = ReceiveEvent::pic(5, 0x100);
  const ReceiveEvent source = ReceiveEvent::xpic(5, 66);
  const ReceiveEvent teardown = ReceiveEvent::xpic(5, 0x640);
  EXPECT_TRUE(compatible_simultaneous_controls(pointer, source));
  EXPECT_TRUE(compatible_simultaneous_controls(teardown, pointer));
  EXPECT_FALSE(compatible_simultaneous_controls(source, teardown));
  EXPECT_FALSE(compatible_simultaneous_controls(pointer, pointer));
  EXPECT_FALSE(compatible_simultaneous_controls(ReceiveEvent::xpic(5, 0x2000 | 66), pointer));
  EXPECT_FALSE(
      compatible_simultaneous_controls(ReceiveEvent::pic(5, 0x100, Kind::PairedPointer), source));
  EXPECT_FALSE(compatible_simultaneous_controls(ReceiveEvent::pic(5, 0x40001), source));
}

TEST(ReceiveEvent, SimultaneousControlCheckLooksAtEveryGroup) {
  const ReceiveEvent pointer = ReceiveEvent::pic(5, 0x100);
  const ReceiveEvent source = ReceiveEvent::xpic(5, 66);
  const ReceiveEvent later = ReceiveEvent::xpic(9, 0x640);
  const auto check = [](std::vector<ReceiveEvent> events) {
    return check_simultaneous_receive_controls(events);
  };
  // An empty list has no groups and passes.
  EXPECT_TRUE(check({}));
  EXPECT_TRUE(check({pointer, source, later}));

  const auto incompatible =
      std::unexpected(ExchangeError::schedule("incompatible simultaneous receive controls"));
  // Three events at time 5 form one group of three. It is rejected even though its first two
  // events are compatible.
  EXPECT_EQ(check({pointer, source, ReceiveEvent::xpic(5, 0x640)}), incompatible);
  ReceiveEvent late_pointer = pointer;
  late_pointer.time = 9;
  ReceiveEvent late_source = source;
  late_source.time = 9;
  // The time-5 group is fine, but the time-9 group has three events, so the check has to reach
  // groups after the first.
  EXPECT_EQ(check({pointer, late_source, late_pointer, ReceiveEvent::xpic(9, 0x2640)}),
            incompatible);
}

} // namespace
} // namespace vexa_exchange
