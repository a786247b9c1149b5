#include "exchange/fabric/topology.hpp"

#include "exchange/testing/topology.hpp"
#include "exchange/words/instruction_word.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vexa_exchange {
namespace {

constexpr std::uint32_t sync = 0x41800003;
constexpr std::uint32_t ret = 0x43A00000;

InstructionRow row(std::initializer_list<std::uint32_t> words) {
  return *instruction_row_from(std::span(words.begin(), words.size()));
}

template <typename T> std::string error_text(const ExchangeResult<T> &result) {
  return result ? std::string("success") : result.error().to_string();
}

// Sender logical 4 (physical 128, column 2) to the partner pair of logical 0
// and 1 (physical 0 and 2): latencies -25 and -24, so the multicast starts at
// cycle 25 and every pair's later lane at -24. Physical 0 is reached first
// and selects the paired source; both tiles then mark the paired format from
// cycle 52, set the pointer at 54 and end the format at 52 + count.
TEST(PairedMulticast, PartnerPairSplitsTheItems) {
  const std::vector<std::uint16_t> receivers{0, 1};
  const auto exchange = Topology::z410().paired_multicast(4, receivers, 10);
  ASSERT_TRUE(exchange.has_value()) << exchange.error().debug();
  EXPECT_EQ(exchange->sender_row, row({sync, delay_word(25), explicit_send_word(10, 0, 5), ret}));
  EXPECT_EQ(exchange->receiver_rows,
            (std::vector{
                row({sync, xpic_control_word(1, 0x2080), xpic_control_word(10, 0x2640),
                     pic_control_word(41, 0x40001), pic_control_word(2, 0),
                     pic_control_word(8, 0x40000), delay_word(7), ret}),
                row({sync, pic_control_word(52, 0x40001), pic_control_word(2, 0),
                     pic_control_word(8, 0x40000), delay_word(7), ret}),
            }));
}

TEST(PairedMulticast, SendsBothWaysUnlessToOneOtherPair) {
  const Topology z410 = Topology::z410();
  const std::vector<std::uint16_t> with_sender{0, 1};
  const auto own = z410.paired_multicast(0, with_sender, 10);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->sender_row[2], explicit_send_word(10, 0, 7));

  const std::vector<std::uint16_t> two_pairs{0, 1, 3, 2};
  const auto wide = z410.paired_multicast(4, two_pairs, 10);
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->sender_row[2], explicit_send_word(10, 0, 7));
  EXPECT_EQ(wide->receiver_rows.size(), 4u);
}

TEST(PairedMulticast, ChecksRunInOrder) {
  struct Case {
    std::uint16_t sender;
    std::vector<std::uint16_t> receivers;
    std::uint32_t count;
    const char *text;
  };
  const char *receiver_set = "invalid multicast receiver set";
  const Case cases[] = {
      {4, {0, 2}, 0, "exchange count 0 is outside 1..=4148"},
      {4, {0, 1}, 4149, "exchange count 4149 is outside 1..=4148"},
      {1472, {}, 10, receiver_set},
      {4, {0}, 10, receiver_set},
      {4, {0, 1, 0, 1}, 10, receiver_set},
      {4, {0, 2}, 10, receiver_set},    // partners 1 and 3 missing
      {4, {0, 1472}, 10, receiver_set}, // out of range
      {1472, {0, 1}, 10, "logical tile 1472 is out of range"},
      // The pointer and the format end of a two-item receive coincide.
      {4, {0, 1}, 2, "exchange schedule is not encodable: paired receive coincident controls"},
      // So do the teardown and the format start at 2 * column + 51 items.
      {4, {0, 1}, 51, "exchange schedule is not encodable: paired receive coincident controls"},
  };
  const Topology z410 = Topology::z410();
  for (const auto &c : cases)
    EXPECT_EQ(error_text(z410.paired_multicast(c.sender, c.receivers, c.count)), c.text);
}

TEST(PairedMulticast, ReceiversNeedTheirPartnerInTheTopology) {
  const Topology three = test::first_tiles(3);
  const std::vector<std::uint16_t> receivers{2, 1};
  EXPECT_EQ(error_text(three.paired_multicast(0, receivers, 10)), "invalid multicast receiver set");
}

TEST(PairedReceiverRow, ChecksEndpointsAndTiming) {
  struct Case {
    std::uint16_t sender, receiver;
    std::uint32_t count;
    std::int32_t min_time;
    const char *text;
  };
  const Case cases[] = {
      {1472, 1473, 10, -24, "logical tile 1472 is out of range"},
      {4, 1472, 10, -24, "logical tile 1472 is out of range"},
      // A minimum latency above this pair's would select before the sync.
      {4, 0, 10, 1, "exchange schedule is not encodable: paired source timing"},
      // One less puts the source control at the sync itself.
      {4, 0, 10, -23, "exchange schedule is not encodable: receive control issue interval"},
      {4, 0, 10, -24, "success"},
      // The format end of logical 1 lands at 52 + count.
      {4, 1, 0xFFFFFFF8 - 52, -24,
       "exchange schedule is not encodable: paired receive row capacity"},
      {4, 1, 0xFFFFFFF9 - 52, -24,
       "exchange schedule is not encodable: paired receive horizon overflow"},
      // A source beyond one XPIC control and a teardown beyond the next.
      {4, 0, 10000, -5000, "exchange schedule is not encodable: paired receive row capacity"},
      {4, 0, 10, -5000, "success"},
      {4, 0, 10000, -24, "success"},
  };
  const Topology z410 = Topology::z410();
  for (const auto &c : cases)
    EXPECT_EQ(error_text(z410.paired_receiver_row(c.sender, c.receiver, c.count, c.min_time)),
              c.text)
        << c.count << ", " << c.min_time;
}

TEST(PairedReceiverRow, LongWaitsBecomeDelays) {
  // The source control at cycle -24 + 5001 needs a delay of 881 cycles first.
  const auto late = Topology::z410().paired_receiver_row(4, 0, 10, -5000);
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(*late, row({sync, delay_word(881), xpic_control_word(4096, 0x2080),
                        xpic_control_word(10, 0x2640), pic_control_word(41, 0x40001),
                        pic_control_word(2, 0), pic_control_word(8, 0x40000), delay_word(7), ret}));
}

} // namespace
} // namespace vexa_exchange
