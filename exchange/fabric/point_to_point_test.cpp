/*
 * Tests `Topology::point_to_point` on the Z410 layout and a two-tile topology. The tests check the
 * sender's lead delay and padding, the split of long transfers into an explicit and an offset
 * send, and the receiver words with their fixed 113-cycle source control. They also check the
 * pointer's dependence on the receiver column and the order of validation errors.
 * `z410_pair_with_latency` finds endpoints for a chosen latency by brute force over every ordered
 * pair.
 */
#include "exchange/fabric/topology.hpp"

#include "exchange/words/instruction_word.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vexa_exchange {
namespace {

constexpr std::uint32_t sync = 0x41800003;
constexpr std::uint32_t ret = 0x43A00000;
constexpr std::uint32_t teardown = 0x640;

InstructionRow row(std::initializer_list<std::uint32_t> words) {
  return *instruction_row_from(std::span(words.begin(), words.size()));
}

PointReceiver receiver(std::initializer_list<std::uint32_t> words) {
  // The patch index keeps its default of 1, and unlisted words stay zero.
  PointReceiver r;
  std::copy(words.begin(), words.end(), r.words.begin());
  return r;
}

// The first Z410 pair (by logical sender, then receiver) with this latency.
std::optional<std::pair<std::uint16_t, std::uint16_t>> z410_pair_with_latency(std::int32_t t) {
  const auto ids = Topology::z410_physical_ids();
  // Pairs are scanned by sender, then receiver, so the result is deterministic; `nullopt` means no
  // pair in the layout has this latency.
  for (std::uint16_t s = 0; s < ids.size(); ++s)
    for (std::uint16_t r = 0; r < ids.size(); ++r)
      if (s != r && time_to_mux(ids[s], ids[r]) == t)
        return std::pair{s, r};
  return std::nullopt;
}

// Logical 0 (physical 0) to logical 1 (physical 2): latency -28, direction 1,
// receiver in column 0. The sender waits 112 + 28 cycles.
TEST(PointToPoint, SixtyFourWordsNeedNoOffsetSend) {
  const auto exchange = Topology::z410().point_to_point(0, 1, 64);
  ASSERT_TRUE(exchange.has_value()) << exchange.error().debug();
  EXPECT_EQ(exchange->sender_row, row({sync, 0x40A0008B, 0x7FE00001, ret}));
  EXPECT_EQ(exchange->receiver.patch_index, 1u);
  // The pointer sits at 113 + 52 = 165 and the teardown 12 cycles later at 177 = 113 + 64, the end
  // of the payload.
  EXPECT_EQ(exchange->receiver, receiver({sync, xpic_control_word(113, 0), pic_control_word(52, 0),
                                          xpic_control_word(12, teardown), delay_word(57), ret}));
}

TEST(PointToPoint, LongTransfersContinueWithAnOffsetSend) {
  const Topology z410 = Topology::z410();
  const auto sixty_five = z410.point_to_point(0, 1, 65);
  ASSERT_TRUE(sixty_five.has_value());
  // 65 items become an explicit send of 64 plus an offset send of 1.
  EXPECT_EQ(sixty_five->sender_row, row({sync, delay_word(140), explicit_send_word(64, 0, 1),
                                         offset_send_word(1, 1), ret}));

  // The longest transfer: its teardown spans the full 4096 cycles.
  const auto longest = z410.point_to_point(0, 1, 4148);
  ASSERT_TRUE(longest.has_value());
  // 4148 = 64 + 4084.
  EXPECT_EQ(longest->sender_row, row({sync, delay_word(140), explicit_send_word(64, 0, 1),
                                      offset_send_word(4084, 1), ret}));
  // After the pointer at 52 cycles, the teardown control covers the remaining 4148 - 52 = 4096
  // cycles.
  EXPECT_EQ(longest->receiver, receiver({sync, xpic_control_word(113, 0), pic_control_word(52, 0),
                                         0x67FFC640, delay_word(57), ret}));
}

TEST(PointToPoint, TeardownMovesBehindThePointerAtFiftyTwoWords) {
  const Topology z410 = Topology::z410();
  // At 52 words the teardown would coincide with the pointer at cycle 52, so it is placed one
  // cycle behind; at 53 it falls there naturally.
  for (std::uint32_t count : {52u, 53u}) {
    const auto exchange = z410.point_to_point(0, 1, count);
    ASSERT_TRUE(exchange.has_value());
    EXPECT_EQ(exchange->receiver,
              receiver({sync, xpic_control_word(113, 0), pic_control_word(52, 0),
                        xpic_control_word(1, teardown), delay_word(57), ret}))
        << count << " words";
  }
  // Below 52 words the teardown comes first and the pointer keeps its cycle.
  const auto short_one = z410.point_to_point(0, 1, 51);
  ASSERT_TRUE(short_one.has_value());
  EXPECT_EQ(short_one->receiver,
            receiver({sync, xpic_control_word(113, 0), xpic_control_word(51, teardown),
                      pic_control_word(1, 0), delay_word(56), ret}));
}

TEST(PointToPoint, ReceiverPointerFollowsItsColumn) {
  // Logical 0 to logical 6 (physical 192, column 3): latency -35.
  const auto exchange = Topology::z410().point_to_point(0, 6, 10);
  ASSERT_TRUE(exchange.has_value());
  EXPECT_EQ(exchange->sender_row, row({sync, delay_word(147), explicit_send_word(10, 0, 1), ret}));
  EXPECT_EQ(exchange->receiver,
            receiver({sync, xpic_control_word(113, 0), xpic_control_word(10, teardown),
                      pic_control_word(48, 0), delay_word(15), ret}));
}

TEST(PointToPoint, SenderDelaysShrinkWithLatencyAndPadShortRows) {
  const Topology z410 = Topology::z410();
  const auto slowest = z410_pair_with_latency(112);
  ASSERT_TRUE(slowest.has_value());
  const auto [s, r] = *slowest;
  const std::uint8_t control = direction(z410.physical_ids()[s], z410.physical_ids()[r]);

  // At the largest latency the payload leaves at cycle 0.
  const auto ten = z410.point_to_point(s, r, 10);
  ASSERT_TRUE(ten.has_value());
  // With latency 112 the lead 113 - 1 - 112 is zero, so no delay word precedes the send.
  EXPECT_EQ(ten->sender_row, row({sync, explicit_send_word(10, 0, control), ret}));
  // A sender row lasts at least six cycles.
  const auto one = z410.point_to_point(s, r, 1);
  ASSERT_TRUE(one.has_value());
  // One item is padded by 5 cycles to reach the six-cycle minimum.
  EXPECT_EQ(one->sender_row, row({sync, explicit_send_word(1, 0, control), delay_word(5), ret}));
}

struct ErrorCase {
  std::uint16_t sender, receiver;
  std::uint32_t count;
  const char *text;
};

TEST(PointToPoint, ChecksRunInOrder) {
  // The count is checked before the endpoints are compared, identical endpoints before the range
  // check, and the sender's range before the receiver's, so 1500 is reported rather than 1472.
  const ErrorCase cases[] = {
      {0, 0, 0, "exchange count 0 is outside 1..=4148"},
      {2000, 2000, 4149, "exchange count 4149 is outside 1..=4148"},
      {2000, 2000, 10, "exchange endpoints must be distinct"},
      {1500, 1472, 10, "logical tile 1500 is out of range"},
      {1472, 0, 10, "logical tile 1472 is out of range"},
      {0, 1472, 10, "logical tile 1472 is out of range"},
  };
  const Topology z410 = Topology::z410();
  for (const auto &c : cases) {
    const auto exchange = z410.point_to_point(c.sender, c.receiver, c.count);
    ASSERT_FALSE(exchange.has_value()) << c.text;
    EXPECT_EQ(exchange.error().to_string(), c.text);
  }
}

TEST(PointToPoint, RejectsLatenciesBeyondTheSourceControl) {
  // Column 31, group 8 down to column 0, group 0 across the halves.
  ASSERT_EQ(time_to_mux(2016, 1), 126);
  const auto far = Topology::create({2016, 1});
  ASSERT_TRUE(far.has_value());
  const auto exchange = far->point_to_point(0, 1, 10);
  ASSERT_FALSE(exchange.has_value());
  // Latency 126 reaches the 113-cycle source control, so the sender delay cannot be encoded.
  EXPECT_EQ(exchange.error().to_string(), "exchange schedule is not encodable: sender delay");
  // Even for this unreachable pair, a zero count is reported first.
  EXPECT_EQ(far->point_to_point(0, 1, 0), std::unexpected(ExchangeError::count(0)));
}

} // namespace
} // namespace vexa_exchange
