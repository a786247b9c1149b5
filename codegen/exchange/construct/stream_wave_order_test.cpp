#include "codegen/exchange/construct/stream_wave_order.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/order_checks.hpp"
#include "codegen/exchange/testing/sample_phases.hpp"
#include "codegen/exchange/testing/transfers.hpp"

namespace vexa_codegen::exchange::order {
namespace {

using test::pending_transfer;

std::vector<std::uint32_t> order_of(const std::vector<PendingTransfer> &transfers,
                                    std::uint32_t wave_words) {
  const auto problem = SchedulingProblem::create(transfers, 32);
  auto order = stream_wave_order(problem, wave_words);
  EXPECT_TRUE(order.has_value());
  EXPECT_EQ(test::topological_permutation_fault(problem, *order), "");
  return *order;
}

TEST(StreamWaveOrder, ZeroWaveSizeIsASnapshotError) {
  const std::vector<PendingTransfer> transfers{pending_transfer(
      {.source = 0, .source_addresses = {0x100}, .destinations = {{1, 0x100}}, .words = 4})};
  const auto problem = SchedulingProblem::create(transfers, 4);
  const auto order = stream_wave_order(problem, 0);
  ASSERT_FALSE(order.has_value());
  EXPECT_EQ(order.error().kind(), ExchangeLoweringError::Kind::InvalidSnapshot);
  EXPECT_EQ(order.error().to_string(),
            "invalid exchange-schedule snapshot: stream wave size must be nonzero");
}

TEST(StreamWaveOrder, CutsEachStreamIntoWavesOfWordsInAddressOrder) {
  // Stream 0->1 in address order has 3, 3 and 3 words: with waves of 4 words
  // its members fall in waves 0, 0 and 1. Stream 2->3 has 4 and 4 words:
  // waves 0 and 1, and fewer words in total, so it follows 0->1 in each wave.
  const std::vector<PendingTransfer> transfers{
      pending_transfer({.source = 0,
                        .source_addresses = {0x1000},
                        .destinations = {{1, 0x300}},
                        .words = 3}), // 0: third in address order
      pending_transfer({.source = 2,
                        .source_addresses = {0x1000},
                        .destinations = {{3, 0x200}},
                        .words = 4}), // 1
      pending_transfer({.source = 0,
                        .source_addresses = {0x2000},
                        .destinations = {{1, 0x100}},
                        .words = 3}), // 2: first
      pending_transfer({.source = 2,
                        .source_addresses = {0x2000},
                        .destinations = {{3, 0x100}},
                        .words = 4}), // 3
      pending_transfer({.source = 0,
                        .source_addresses = {0x3000},
                        .destinations = {{1, 0x200}},
                        .words = 3}), // 4: second
  };
  EXPECT_EQ(order_of(transfers, 4), (std::vector<std::uint32_t>{2, 4, 3, 0, 1}));
  // One wave holds a whole stream when the wave is large enough.
  EXPECT_EQ(order_of(transfers, 64), (std::vector<std::uint32_t>{2, 4, 0, 3, 1}));
}

TEST(StreamWaveOrder, OrdersStreamsOfOneWaveByTotalThenKey) {
  struct Case {
    const char *name;
    std::uint32_t first_words, second_words;
    std::vector<std::uint32_t> expected;
  };
  const std::vector<Case> cases{
      {"heavier stream first", 2, 5, {1, 0}},
      {"equal totals: smaller source tile first", 4, 4, {0, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PendingTransfer> transfers{
        pending_transfer({.source = 4,
                          .source_addresses = {0x100},
                          .destinations = {{5, 0x100}},
                          .words = c.first_words}),
        pending_transfer({.source = 6,
                          .source_addresses = {0x100},
                          .destinations = {{7, 0x100}},
                          .words = c.second_words}),
    };
    EXPECT_EQ(order_of(transfers, 1024), c.expected);
  }
}

TEST(StreamWaveOrder, StreamsAreKeyedByPartnerAndDestinationListInOrder) {
  // The same tiles listed in another order make another stream; the stream
  // key compares the destination list as given, and a stream without partner
  // precedes one with a partner.
  auto paired = pending_transfer(
      {.source = 0, .source_addresses = {0x100}, .destinations = {{1, 0x100}}, .words = 2});
  paired.width = ExchangeItemWidth::Paired64;
  paired.partner = 9;
  const std::vector<PendingTransfer> transfers{
      pending_transfer({.source = 0,
                        .source_addresses = {0x100},
                        .destinations = {{3, 0x200}, {2, 0x200}},
                        .words = 2}), // 0: key (0, -, [3, 2])
      paired,                         // 1: key (0, 9, [1])
      pending_transfer({.source = 0,
                        .source_addresses = {0x100},
                        .destinations = {{2, 0x100}, {3, 0x100}},
                        .words = 2}), // 2: key (0, -, [2, 3])
  };
  EXPECT_EQ(order_of(transfers, 1024), (std::vector<std::uint32_t>{2, 0, 1}));
}

TEST(StreamWaveOrder, EqualDestinationAddressesFallBackToSourceAddressThenIndex) {
  // Members with one destination address overlap, so they go in index order
  // anyway; the sort still decides their waves. Transfer 0 sorts second when
  // its source address is higher, lands in wave 1 and lets the lighter
  // stream's wave-0 transfer 2 go first.
  struct Case {
    const char *name;
    std::uint32_t first_source;
    std::vector<std::uint32_t> expected;
  };
  const std::vector<Case> cases{
      {"higher source address sorts later", 0x300, {2, 0, 1}},
      {"equal source addresses keep index order", 0x200, {0, 2, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PendingTransfer> transfers{
        pending_transfer({.source = 0,
                          .source_addresses = {c.first_source},
                          .destinations = {{1, 0x100}},
                          .words = 4}),
        pending_transfer(
            {.source = 0, .source_addresses = {0x200}, .destinations = {{1, 0x100}}, .words = 4}),
        pending_transfer(
            {.source = 2, .source_addresses = {0x100}, .destinations = {{3, 0x100}}, .words = 1}),
    };
    EXPECT_EQ(order_of(transfers, 4), c.expected);
  }
}

TEST(StreamWaveOrder, AWaitingMemberGoesAsSoonAsItIsReady) {
  // Transfer 2 (stream 5->6, wave 0) reads what transfer 1 writes on tile 5;
  // transfer 1 is in wave 1 of stream 4->5. Once 1 is emitted, 2 is ready
  // and its wave 0 puts it ahead of transfer 3, which waits in wave 1.
  const std::vector<PendingTransfer> transfers{
      pending_transfer({.source = 4,
                        .source_addresses = {0x100},
                        .destinations = {{5, 0x100}},
                        .words = 4}), // 0: stream 4->5, wave 0
      pending_transfer({.source = 4,
                        .source_addresses = {0x200},
                        .destinations = {{5, 0x1000}},
                        .words = 4}), // 1: stream 4->5, wave 1
      pending_transfer({.source = 5,
                        .source_addresses = {0x1000},
                        .destinations = {{6, 0x100}},
                        .words = 4}), // 2: depends on 1
      pending_transfer({.source = 8,
                        .source_addresses = {0x100},
                        .destinations = {{9, 0x100}},
                        .words = 2}), // 3: stream 8->9, waves 0 and 1
      pending_transfer({.source = 8,
                        .source_addresses = {0x200},
                        .destinations = {{9, 0x200}},
                        .words = 2}), // 4
      pending_transfer({.source = 8,
                        .source_addresses = {0x300},
                        .destinations = {{9, 0x300}},
                        .words = 2}), // 5
  };
  const auto problem = SchedulingProblem::create(transfers, 16);
  ASSERT_EQ(problem.predecessors[2], (std::vector<std::uint32_t>{1}));
  // Wave 0: 0 (total 8), 3, 4 (total 6). Wave 1: 1, then 2 is ready in wave 0,
  // then 5.
  EXPECT_EQ(*stream_wave_order(problem, 4), (std::vector<std::uint32_t>{0, 3, 4, 1, 2, 5}));
}

TEST(StreamWaveOrder, IsATopologicalPermutationOfGeneratedChains) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    const auto transfers = test::generated_phase(snapshot_gen::Family::Chain, 48, 300, seed);
    const auto problem = SchedulingProblem::create(transfers, 48);
    ASSERT_TRUE(
        std::ranges::any_of(problem.predecessors, [](const auto &p) { return !p.empty(); }));
    for (const std::uint32_t wave_words : {1u, 64u, 1000u, 100000u}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " wave " + std::to_string(wave_words));
      const auto order = stream_wave_order(problem, wave_words);
      ASSERT_TRUE(order.has_value());
      EXPECT_EQ(test::topological_permutation_fault(problem, *order), "");
    }
  }
}

} // namespace
} // namespace vexa_codegen::exchange::order
