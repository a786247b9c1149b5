/*
 * Table-driven tests for `pending_from_problem`: each case breaks one field of transfer 1 in an
 * otherwise valid phase and compares the full error text. The cases pin down which check fires
 * first when several apply. Other tests cover the accepted limit of each check, the paired-partner
 * lookup against the phase's tile count, and the fields, order and derived values of the converted
 * records.
 */
#include "codegen/exchange/problem/pending_transfer.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/transfers.hpp"

namespace vexa_codegen::exchange {
namespace {

using hazards::ExchangeMemoryElement;
using Edit = std::function<void(ExchangeScheduleTransfer &)>;

// Four tiles make 0..3 the valid ids, so tile 4 is the first out-of-range id in the cases below.
constexpr std::uint16_t tile_count = 4;

// A word transfer that passes every check.
ExchangeScheduleTransfer valid_transfer() {
  // Source 1 sends eight words from one aligned address to tiles 2 and 3; every case starts from
  // this and breaks one thing.
  return test::snapshot_transfer({.source = 1,
                                  .source_addresses = {0x1000},
                                  .destinations = {{2, 0x2000}, {3, 0x3000}},
                                  .words = 8});
}

// Phase 7 with a valid transfer 0 and transfer 1 changed by `edit`.
ExchangeScheduleProblem phase_with(const Edit &edit) {
  // Transfer 0 stays valid, so each expected message naming transfer 1 also shows that the
  // reported index is the position in the list.
  ExchangeScheduleProblem problem{.phase = 7, .transfers = {valid_transfer(), valid_transfer()}};
  edit(problem.transfers[1]);
  return problem;
}

std::string error_text(const Edit &edit, std::uint16_t tiles = tile_count) {
  const auto pending = pending_from_problem(phase_with(edit), tiles);
  // Turning success into the word "accepted" lets rejected and accepted cases share one string
  // comparison.
  return pending ? "accepted" : pending.error().to_string();
}

TEST(PendingFromProblem, RejectsTheFirstFaultWithItsText) {
  const std::string prefix = "invalid exchange-schedule snapshot: phase 7 transfer 1 ";
  const std::string overflow = "exchange address arithmetic overflowed";
  struct Case {
    const char *name;
    Edit edit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"source tile", [](auto &t) { t.source = 4; }, prefix + "has source tile 4 outside 0..4"},
      {"zero words", [](auto &t) { t.words = 0; }, prefix + "has invalid word count 0"},
      {"too many words", [](auto &t) { t.words = 4149; }, prefix + "has invalid word count 4149"},
      {"odd paired",
       [](auto &t) {
         t.width = ExchangeItemWidth::Paired64;
         // Seven words cannot split into 64-bit items, since `items()` halves the word count.
         t.words = 7;
       },
       prefix + "has invalid 7-word paired payload"},
      {"no sources", [](auto &t) { t.source_addresses.clear(); },
       prefix + "has no source addresses"},
      {"unaligned source",
       [](auto &t) {
         // The first address passes, so this shows that every Repeat address is checked, not only
         // the first.
         t.source_addresses = {0x1000, 0x1a2};
       },
       prefix + "has unaligned source address 0x1a2"},
      {"paired source needs 8 bytes",
       [](auto &t) {
         t.width = ExchangeItemWidth::Paired64;
         // 0x1004 is 4-byte aligned, which is enough for a word transfer but not for a paired one.
         t.source_addresses = {0x1004};
       },
       prefix + "has unaligned source address 0x1004"},
      {"source past the address space", [](auto &t) { t.source_addresses = {0xFFFFFFF0}; },
       overflow},
      {"overflow found before a later unaligned address",
       [](auto &t) {
         // 0xFFFFFFF0 is aligned, but its eight-word span runs past 32 bits. Its overflow is
         // reported ahead of the unaligned 0x2 after it, so each address gets all its checks
         // before the next one is examined.
         t.source_addresses = {0xFFFFFFF0, 0x2};
       },
       overflow},
      {"sources before destinations",
       [](auto &t) {
         t.source_addresses = {0x2};
         // With both lists faulty, the source fault is reported, so source checks run before
         // destination checks.
         t.destinations.clear();
       },
       prefix + "has unaligned source address 0x2"},
      {"no destinations", [](auto &t) { t.destinations.clear(); }, prefix + "has no destinations"},
      {"destination tile",
       [](auto &t) {
         t.destinations = {{2, 0x2000}, {4, 0x1}};
       },
       prefix + "has invalid destination tile 4"},
      {"single loopback",
       [](auto &t) {
         // A destination equal to the source tile, standing alone, gets the generic
         // destination-tile message.
         t.destinations = {{1, 0x8000}};
       },
       prefix + "has invalid destination tile 1"},
      {"loopback into a read element",
       [](auto &t) {
         // This loopback sits beside a valid destination and is still rejected, because its
         // address shares a memory element with the read. The accepted test below shows a loopback
         // into an untouched element passing.
         t.destinations = {{2, 0x2000}, {1, 0x3000}};
       },
       prefix + "has invalid destination tile 1"},
      {"loopback into a later iteration's element",
       [](auto &t) {
         t.source_addresses = {0x1000, 0x8000};
         // The loopback misses the first iteration's reads but lands in the element read by the
         // second address, which is enough to reject it.
         t.destinations = {{2, 0x2000}, {1, 0x8100}};
       },
       prefix + "has invalid destination tile 1"},
      {"repeated destination",
       [](auto &t) {
         // The unaligned 0x1 on tile 3 is reported before tile 2 repeats, so destinations are
         // checked one at a time, in order.
         t.destinations = {{2, 0x2000}, {3, 0x1}, {2, 0x1}};
       },
       prefix + "has unaligned destination address 0x1"},
      {"repeated destination tile",
       [](auto &t) {
         // With tile 3's address now valid, the repeated tile 2 is reported ahead of its own
         // unaligned 0x1, so within one destination the tile is checked before the address.
         t.destinations = {{2, 0x2000}, {3, 0x3000}, {2, 0x1}};
       },
       prefix + "has invalid destination tile 2"},
      {"paired destination needs 8 bytes",
       [](auto &t) {
         t.width = ExchangeItemWidth::Paired64;
         // Paired destinations need the same 8-byte alignment as paired sources.
         t.destinations = {{2, 0x2004}};
       },
       prefix + "has unaligned destination address 0x2004"},
      {"destination past the address space",
       [](auto &t) {
         // 0xFFFFFFE4 plus the 32-byte span passes 2^32, and the overflow text carries no phase
         // prefix.
         t.destinations = {{2, 0xFFFFFFE4}};
       },
       overflow},
      {"paired source whose partner is below it",
       [](auto &t) {
         t.width = ExchangeItemWidth::Paired64;
         // The conversion accepts tile 3 with a partner below it, so a partner is not required to
         // follow its source.
         t.source = 3;
         t.destinations = {{0, 0x2000}};
       },
       "accepted"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(error_text(c.edit), c.expected) << c.name;

  // The earliest faulty transfer is reported, not the last one.
  ExchangeScheduleProblem both_bad{.phase = 3, .transfers = {valid_transfer(), valid_transfer()}};
  both_bad.transfers[0].words = 0;
  both_bad.transfers[1].source = 9;
  EXPECT_EQ(pending_from_problem(both_bad, tile_count).error().to_string(),
            "invalid exchange-schedule snapshot: phase 3 transfer 0 has invalid word count 0");
}

TEST(PendingFromProblem, AcceptsTheLimitsOfEachCheck) {
  // Each edit sits on the boundary of one check: 4148 is the largest word count accepted (4149 is
  // rejected above) and 1 the smallest.
  const std::vector<Edit> accepted = {
      [](auto &t) { t.words = 4148; },
      [](auto &t) { t.words = 1; },
      // A loopback into an element none of the reads touch, beside another
      // destination.
      [](auto &t) {
        t.destinations = {{2, 0x2000}, {1, 0x4000}};
      },
      // The span ends four bytes below the top of the address space.
      [](auto &t) {
        t.source_addresses = {0xFFFFFFE0};
        t.words = 7;
      },
  };
  for (std::size_t i = 0; i < accepted.size(); ++i)
    EXPECT_EQ(error_text([&](auto &t) {
                t.source_addresses = {0x1000};
                accepted[i](t);
              }),
              "accepted")
        << i;
}

TEST(PendingFromProblem, PairedSourceWithoutPartnerInAnOddPhaseFails) {
  // The Z410 partner of tile 2 is tile 3, which a 3-tile phase does not have.
  ExchangeScheduleTransfer paired = valid_transfer();
  paired.source = 2;
  paired.width = ExchangeItemWidth::Paired64;
  paired.destinations = {{0, 0x2000}, {1, 0x3000}};
  const ExchangeScheduleProblem problem{.phase = 1, .transfers = {paired}};
  // Three tiles leave tile 2 without a partner. The failure comes back as an `Exchange` error from
  // the tile map, not as a prefixed `InvalidSnapshot` message.
  const auto pending = pending_from_problem(problem, 3);
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error().kind(), ExchangeLoweringError::Kind::Exchange);
  EXPECT_EQ(*pending.error().exchange_error(), vexa_exchange::ExchangeError::tile(2));
  EXPECT_EQ(pending.error().to_string(), "logical tile 2 is out of range");

  // A fourth tile gives tile 2 its partner 3, so the same transfer converts.
  EXPECT_EQ(pending_from_problem(problem, 4).value()[0].partner, 3);
}

TEST(PendingFromProblem, BuildsRecordsInSnapshotOrder) {
  // Six words at `Paired64` make three items; every address is 8-byte aligned, and the
  // destinations avoid source 2 and its partner 3.
  ExchangeScheduleTransfer paired{.source = 2,
                                  .source_addresses = {0x7FFF8, 0x0, 0x10},
                                  .destinations = {{1, 0x88000}, {0, 0x8}},
                                  .words = 6,
                                  .width = ExchangeItemWidth::Paired64};
  const ExchangeScheduleProblem problem{.phase = 5, .transfers = {valid_transfer(), paired}};
  const auto pending = pending_from_problem(problem, tile_count);
  ASSERT_TRUE(pending) << pending.error().to_string();
  ASSERT_EQ(pending->size(), 2u);

  const PendingTransfer &first = (*pending)[0];
  EXPECT_EQ(first.index, 0u);
  EXPECT_EQ(first.partner, std::nullopt);
  EXPECT_EQ(first.items(), 8u);
  EXPECT_EQ(first.source_elements, (std::vector<ExchangeMemoryElement>{{0, 0}}));
  // A word transfer has no partner: source 1, then destinations 2 and 3.
  EXPECT_EQ(first.pressure_resources(), (std::vector<std::uint16_t>{1, 2, 3}));

  const PendingTransfer &second = (*pending)[1];
  EXPECT_EQ(second.index, 1u);
  EXPECT_EQ(second.source, 2);
  EXPECT_EQ(second.partner, 3);
  EXPECT_EQ(second.items(), 3u);
  EXPECT_EQ(second.words, 6u);
  EXPECT_EQ(second.width, ExchangeItemWidth::Paired64);
  EXPECT_EQ(second.source_addresses, paired.source_addresses);
  EXPECT_EQ(second.destinations, paired.destinations);
  // Every iteration's span, merged: 0x7FFF8 crosses into the high region.
  EXPECT_EQ(second.source_elements, (std::vector<ExchangeMemoryElement>{{0, 0}, {0, 31}, {1, 0}}));
  // Source 2, partner 3, then destinations 1 and 0 in snapshot order, not sorted.
  EXPECT_EQ(second.pressure_resources(), (std::vector<std::uint16_t>{2, 3, 1, 0}));

  PendingTransfer moved = second;
  moved.source_addresses = {0x90000};
  // Assigning addresses leaves `source_elements` stale; only this call recomputes them, here to
  // the single element holding 0x90000.
  moved.refresh_source_elements();
  EXPECT_EQ(moved.source_elements, (std::vector<ExchangeMemoryElement>{{1, 2}}));

  // An empty transfer list converts to an empty list rather than an error, even with a single
  // tile.
  EXPECT_TRUE(pending_from_problem({.phase = 9, .transfers = {}}, 1).value().empty());
}

} // namespace
} // namespace vexa_codegen::exchange
