/*
 * Tests `Topology::multicast` on the Z410 layout and on a two-tile topology built from physical
 * ids 2016 and 1. The tests cover the exact sender and receiver rows, the effect of the schedule
 * offset, the cycle limits on the start and receive controls, and the order in which invalid input
 * is reported. The `row` and `error_text` helpers build expected rows and turn any result into
 * comparable text.
 */
#include "exchange/fabric/topology.hpp"

#include "exchange/words/instruction_word.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace vexa_exchange {
namespace {

constexpr std::uint32_t sync = 0x41800003;
constexpr std::uint32_t ret = 0x43A00000;
constexpr std::uint32_t teardown = 0x640;
constexpr std::uint32_t pointer = 0x14000;

// The result is dereferenced without a check, so every word list passed here must form a valid
// instruction row.
InstructionRow row(std::initializer_list<std::uint32_t> words) {
  return *instruction_row_from(std::span(words.begin(), words.size()));
}

// Mapping success to "success" lets passing and failing calls be compared with a single
// `EXPECT_EQ`.
std::string error_text(const ExchangeResult<MulticastExchange> &result) {
  return result ? std::string("success") : result.error().to_string();
}

// Sender logical 0 (physical 0) to itself (latency -29) and to logical 1
// (physical 2, latency -28): the sender waits 29 cycles so that its own
// source control can still end at cycle 1.
TEST(Multicast, SenderMayReceiveAmongOthers) {
  const std::vector<std::uint16_t> receivers{0, 1};
  const auto exchange = Topology::z410().multicast(0, receivers, 10, 0);
  ASSERT_TRUE(exchange.has_value()) << exchange.error().debug();
  EXPECT_EQ(exchange->sender_row, row({sync, delay_word(29), explicit_send_word(10, 0, 3), ret}));
  // Each receiver's pointer lands at cycle 53, both here (1 + 10 + 42, after the teardown) and
  // below (1 + 52, before it), so only the order of the controls changes with the count.
  EXPECT_EQ(exchange->receiver_rows,
            (std::vector{
                row({sync, xpic_control_word(1, 0), xpic_control_word(10, teardown),
                     pic_control_word(42, pointer), delay_word(15), ret}),
                row({sync, xpic_control_word(2, 0), xpic_control_word(10, teardown),
                     pic_control_word(42, pointer), delay_word(15), ret}),
            }));
}

TEST(Multicast, SingleReceiverSendsInItsDirection) {
  const std::vector<std::uint16_t> receivers{1};
  const auto exchange = Topology::z410().multicast(0, receivers, 100, 0);
  ASSERT_TRUE(exchange.has_value());
  // 100 items split into an explicit send of 64 and an offset send of the remaining 36; the lead
  // delay of 28 matches the latency -28 to logical 1.
  EXPECT_EQ(exchange->sender_row, row({sync, delay_word(28), explicit_send_word(64, 0, 1),
                                       offset_send_word(36, 1), ret}));
  EXPECT_EQ(exchange->receiver_rows,
            (std::vector{row({sync, xpic_control_word(1, 0), pic_control_word(52, pointer),
                              xpic_control_word(48, teardown), delay_word(57), ret})}));
}

TEST(Multicast, LateReceiversWaitAndShortSendersPad) {
  // Physical 2016 reaches physical 1 after 126 cycles, in direction 2.
  const auto far = Topology::create({2016, 1});
  // With latency 126 the sender needs no lead delay, the receiver selects at 127, and the sender
  // pads 2 items with delay 4 so its row still lasts 6 cycles.
  ASSERT_TRUE(far.has_value());
  const std::vector<std::uint16_t> receivers{1};
  const auto exchange = far->multicast(0, receivers, 2, 0);
  ASSERT_TRUE(exchange.has_value());
  EXPECT_EQ(exchange->sender_row, row({sync, explicit_send_word(2, 0, 2), delay_word(4), ret}));
  EXPECT_EQ(exchange->receiver_rows,
            (std::vector{row({sync, xpic_control_word(127, 2016), xpic_control_word(2, teardown),
                              pic_control_word(50, pointer), delay_word(7), ret})}));

  // The schedule offset delays the whole exchange.
  const auto offset = far->multicast(0, receivers, 2, 3);
  ASSERT_TRUE(offset.has_value());
  // With offset 3 the padding shrinks to 1 (3 + 2 + 1 = 6), and the source control moves from 127
  // to 130.
  EXPECT_EQ(offset->sender_row,
            row({sync, delay_word(3), explicit_send_word(2, 0, 2), delay_word(1), ret}));
  EXPECT_EQ(offset->receiver_rows[0][1], xpic_control_word(130, 2016));
}

TEST(Multicast, CyclesStayWithinTheSourceControl) {
  const Topology z410 = Topology::z410();
  const std::vector<std::uint16_t> both{0, 1};
  // Start = offset + 29.
  EXPECT_EQ(error_text(z410.multicast(0, both, 10, 4066)), "success");
  // 4066 + 29 = 4095 is the last accepted start cycle, so 4067 fails, and the maximal offset fails
  // the same way instead of wrapping.
  EXPECT_EQ(error_text(z410.multicast(0, both, 10, 4067)),
            "exchange schedule is not encodable: multicast start cycle");
  EXPECT_EQ(error_text(z410.multicast(0, both, 10, 0xFFFFFFFF)),
            "exchange schedule is not encodable: multicast start cycle");

  // A receiver 126 cycles away selects the sender at offset + 126.
  const auto far = Topology::create({2016, 1});
  ASSERT_TRUE(far.has_value());
  const std::vector<std::uint16_t> one{1};
  EXPECT_EQ(error_text(far->multicast(0, one, 10, 3969)), "success");
  // 3969 + 126 = 4095 passes and one more fails, this time on the receive cycle.
  EXPECT_EQ(error_text(far->multicast(0, one, 10, 3970)),
            "exchange schedule is not encodable: multicast receive cycle");
}

TEST(Multicast, ChecksRunInOrder) {
  struct Case {
    std::uint16_t sender;
    std::vector<std::uint16_t> receivers;
    std::uint32_t count, offset;
    const char *text;
  };
  const char *receiver_set = "invalid multicast receiver set";
  // The count is checked before the sender's range, which is checked before the receiver set. A
  // sender listed alone, an out-of-range receiver, or any duplicate is rejected, and a duplicate
  // is still reported as a receiver-set error even with an offset of 5000.
  const Case cases[] = {
      {1472, {}, 0, 0, "exchange count 0 is outside 1..=4148"},
      {1472, {}, 4149, 0, "exchange count 4149 is outside 1..=4148"},
      {1472, {}, 10, 0, "logical tile 1472 is out of range"},
      {0, {}, 10, 0, receiver_set},
      {0, {0}, 10, 0, receiver_set},
      {0, {1, 1472}, 10, 0, receiver_set},
      {0, {1, 2, 1}, 10, 0, receiver_set},
      {0, {1, 1}, 10, 5000, receiver_set},
  };
  const Topology z410 = Topology::z410();
  for (const auto &c : cases)
    EXPECT_EQ(error_text(z410.multicast(c.sender, c.receivers, c.count, c.offset)), c.text);

  // Long receiver lists are checked the same way.
  std::vector<std::uint16_t> many(100);
  // Receivers 1 to 100 are distinct; the appended 50 repeats one of them in the middle of the
  // list.
  std::iota(many.begin(), many.end(), std::uint16_t{1});
  EXPECT_EQ(error_text(z410.multicast(0, many, 10, 0)), "success");
  many.push_back(50);
  EXPECT_EQ(error_text(z410.multicast(0, many, 10, 0)), receiver_set);
}

} // namespace
} // namespace vexa_exchange
