#include "codegen/exchange/construct/exact_list_order.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/construct/greedy_scheduler.hpp"
#include "codegen/exchange/schedule/memory_safe_offset.hpp"
#include "codegen/exchange/testing/order_checks.hpp"
#include "codegen/exchange/testing/phase.hpp"
#include "codegen/exchange/testing/sample_phases.hpp"
#include "codegen/exchange/testing/transfers.hpp"

namespace vexa_codegen::exchange::order {
namespace {

using test::pending_transfer;
using test::Phase;

constexpr ExactListOptions all_options[] = {
    {ExactKey::Start, 20}, {ExactKey::Start, 100}, {ExactKey::Finish, 0}, {ExactKey::Finish, 20}};

constexpr ExactTieBreak reversed{.rule = TieRule::FewerItems};
constexpr ExactTieBreak shuffled_1{.rule = TieRule::Shuffled, .shuffle = 1};
constexpr ExactTieBreak shuffled_2{.rule = TieRule::Shuffled, .shuffle = 2};

std::vector<TransferProfile> profiles_of(const Phase &phase) {
  return profile_transfers(phase.topology, phase.transfers, phase.receive, phase.tile_count)
      .value();
}

MaterializedSchedule exact(const Phase &phase, ExactListOptions options,
                           IncrementalValidation validation = IncrementalValidation::Off) {
  const std::vector<TransferProfile> profiles = profiles_of(phase);
  auto schedule = exact_list_schedule({phase.topology, phase.problem, phase.receive}, profiles,
                                      options, validation);
  EXPECT_TRUE(schedule.has_value()) << schedule.error().to_string();
  return *std::move(schedule);
}

// Tile 0 sends into tile 1's element 0; tile 1 sends out of that element
// (transfer 1) and out of element 2 (transfer 2), both to tile 2.
std::vector<PendingTransfer> send_behind_a_receive() {
  return {
      pending_transfer(
          {.source = 0, .source_addresses = {0x100}, .destinations = {{1, 0x200}}, .words = 64}),
      pending_transfer(
          {.source = 1, .source_addresses = {0x100}, .destinations = {{2, 0x200}}, .words = 64}),
      pending_transfer(
          {.source = 1, .source_addresses = {0x8000}, .destinations = {{2, 0x400}}, .words = 64})};
}

// A halo whose blocks share one memory element per tile: the greedy estimate
// from the tiles' free cycles ignores that a tile cannot send out of an
// element it is receiving into; every exact option sees it and finishes
// earlier.
TEST(ExactListOrder, ExactOffsetsBeatTheGreedyEstimateWhenBlocksShareAnElement) {
  const Phase phase{test::generated_phase(snapshot_gen::Family::Halo, 16, 48, 1), 16};
  const auto greedy = materialize_greedy_schedule_with_priority(
      {phase.topology, phase.problem, phase.receive}, GreedyPriority::Combined);
  ASSERT_TRUE(greedy.has_value());
  for (const ExactListOptions options : all_options)
    EXPECT_LT(exact(phase, options).horizon, greedy->horizon);
}

// The probe answers what the committing search would commit and leaves the
// schedule as it was, so asking twice gives the same answer.
TEST(ExactListOrder, ProbeAnswersWhereAppendCommitsAndChangesNothing) {
  const Phase phase{send_behind_a_receive(), 4};
  auto schedule = MaterializedSchedule::create(4, phase.transfers);
  AppendState state(4);
  ASSERT_TRUE(schedule.append({phase.topology, phase.problem, phase.receive},
                              {.transfer = 0, .ready = 0}, state));
  // From cycle 120 transfer 1's send would read the element while transfer
  // 0's receive still writes it.
  const std::uint32_t ready = 120;
  const std::vector<TransferProfile> profiles = profiles_of(phase);
  const TransferProfile &profile = profiles[1];
  const hazards::HazardFreeRequest request{.transfer = phase.transfers[1],
                                           .plan = profile.plan,
                                           .reserved = profile.reserved,
                                           .destinations = profile.destination_tiles,
                                           .items = profile.items,
                                           .ready = ready};
  const auto first =
      hazards::probe_memory_safe_transfer_offset(schedule.builder, schedule.tile_memory, request);
  const auto again =
      hazards::probe_memory_safe_transfer_offset(schedule.builder, schedule.tile_memory, request);
  ASSERT_TRUE(first.has_value() && again.has_value());
  EXPECT_EQ(*first, *again);
  EXPECT_GT(*first, ready) << "the send waits for the receive into its element";
  EXPECT_EQ(schedule.order.size(), 1u);
  ASSERT_TRUE(schedule.append({phase.topology, phase.problem, phase.receive},
                              {.transfer = 1, .ready = ready}, state));
  EXPECT_EQ(schedule.placements[1]->start, *first + profile.head());
}

// Two transfers from tile 0 to tile 1 out of different elements: their keys
// and work are equal, so only the tie-break orders them.
Phase tied_transfers(std::uint32_t first_words, std::uint32_t second_words) {
  return Phase{{pending_transfer({.source = 0,
                                  .source_addresses = {0x100},
                                  .destinations = {{1, 0x100}},
                                  .words = first_words}),
                pending_transfer({.source = 0,
                                  .source_addresses = {0x8000},
                                  .destinations = {{1, 0x8000}},
                                  .words = second_words})},
               2};
}

// The one with more items goes first, and with equal items the smaller
// index.
TEST(ExactListOrder, TiesOnKeyAndWorkGoToMoreItemsThenTheSmallerIndex) {
  struct Case {
    std::uint32_t first_words;
    std::uint32_t second_words;
    std::vector<std::uint32_t> order;
  };
  const Case cases[] = {{8, 16, {1, 0}}, {16, 8, {0, 1}}, {8, 8, {0, 1}}};
  for (const Case &c : cases) {
    const Phase phase = tied_transfers(c.first_words, c.second_words);
    EXPECT_EQ(exact(phase, {ExactKey::Start, 0}).order, c.order)
        << c.first_words << " and " << c.second_words << " words";
  }
}

// The same two transfers under the reversed rule: fewer items first, and
// with equal items the larger index.
TEST(ExactListOrder, TheReversedTieBreakTakesFewerItemsThenTheLargerIndex) {
  struct Case {
    std::uint32_t first_words;
    std::uint32_t second_words;
    std::vector<std::uint32_t> order;
  };
  const Case cases[] = {{8, 16, {0, 1}}, {16, 8, {1, 0}}, {8, 8, {1, 0}}};
  for (const Case &c : cases) {
    const Phase phase = tied_transfers(c.first_words, c.second_words);
    EXPECT_EQ(exact(phase, {.key = ExactKey::Start, .window = 0, .tie_break = reversed}).order,
              c.order)
        << c.first_words << " and " << c.second_words << " words";
  }
}

// Eight equal transfers from one tile to another tie on everything but their
// index: a shuffled tie-break places them in an order of its own, the same
// on every run, another for another ordinal, and never the index order of
// the first rule or its reverse.
TEST(ExactListOrder, AShuffledTieBreakIsAFixedOrderPerOrdinal) {
  std::vector<PendingTransfer> transfers;
  for (std::uint32_t t = 0; t < 8; ++t)
    transfers.push_back(pending_transfer({.source = 0,
                                          .source_addresses = {0x4000 * t},
                                          .destinations = {{1, 0x4000 * t}},
                                          .words = 16}));
  const Phase phase{std::move(transfers), 2};
  const auto order_under = [&](ExactTieBreak tie_break) {
    return exact(phase, {.key = ExactKey::Start, .window = 0, .tie_break = tie_break}).order;
  };
  const std::vector<std::uint32_t> first = order_under(shuffled_1);
  EXPECT_EQ(order_under(shuffled_1), first);
  EXPECT_NE(order_under(shuffled_2), first);
  EXPECT_NE(first, order_under({}));
  EXPECT_NE(first, order_under(reversed));
  EXPECT_EQ(test::topological_permutation_fault(phase.problem, first), "");
}

// With a window of 0 only the smallest key competes: a transfer whose source
// is busy waits even when its resources carry more work.
TEST(ExactListOrder, AZeroWindowTakesOnlyTheSmallestKey) {
  const Phase phase{
      {pending_transfer(
           {.source = 0, .source_addresses = {0x100}, .destinations = {{1, 0x100}}, .words = 64}),
       pending_transfer(
           {.source = 0, .source_addresses = {0x8000}, .destinations = {{2, 0x100}}, .words = 64}),
       pending_transfer(
           {.source = 0, .source_addresses = {0xC000}, .destinations = {{3, 0x100}}, .words = 64}),
       pending_transfer(
           {.source = 4, .source_addresses = {0x100}, .destinations = {{5, 0x100}}, .words = 4})},
      6};
  const MaterializedSchedule narrow = exact(phase, {ExactKey::Start, 0});
  // After tile 0's first send, transfer 3 (free at once) beats tile 0's busy
  // queue; a window wide enough to hold tile 0's next send lets the queue
  // win on its remaining work.
  EXPECT_EQ(narrow.order, (std::vector<std::uint32_t>{0, 3, 1, 2}));
  const MaterializedSchedule wide = exact(phase, {ExactKey::Start, 1000});
  EXPECT_EQ(wide.order, (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

// Generated phases of every family: each option under every tie-break gives
// a complete schedule in dependency order, the same one every time, that
// encodes when every placement is proven.
TEST(ExactListOrder, GeneratedPhasesScheduleCompletelyAndDeterministically) {
  std::vector<ExactListOptions> every_option;
  for (const ExactTieBreak tie_break : {ExactTieBreak{}, reversed, shuffled_1})
    for (ExactListOptions options : all_options) {
      options.tie_break = tie_break;
      every_option.push_back(options);
    }
  for (const snapshot_gen::Family family : snapshot_gen::all_families()) {
    const std::string label(snapshot_gen::to_string(family));
    Phase phase{test::generated_phase(family, 16, 48, 3), 16};
    ASSERT_FALSE(phase.transfers.empty()) << label;
    for (const ExactListOptions options : every_option) {
      const MaterializedSchedule first = exact(phase, options, IncrementalValidation::On);
      const MaterializedSchedule second = exact(phase, options, IncrementalValidation::On);
      EXPECT_EQ(test::topological_permutation_fault(phase.problem, first.order), "") << label;
      EXPECT_EQ(first.order, second.order) << label;
      EXPECT_EQ(first.horizon, second.horizon) << label;
      EXPECT_TRUE(first.builder.finish().has_value()) << label;
    }
  }
}

} // namespace
} // namespace vexa_codegen::exchange::order
