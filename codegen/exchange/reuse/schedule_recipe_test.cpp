// Replaying one recorded recipe directly: what it rebuilds, and which
// rejections carry the error that stopped them.
#include "codegen/exchange/reuse/schedule_recipe.hpp"

#include <numeric>

#include <gtest/gtest.h>

#include "codegen/exchange/problem/phase_fingerprint.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/materialize_schedule_order.hpp"
#include "codegen/exchange/testing/sample_phases.hpp"
#include "codegen/exchange/testing/transfers.hpp"
#include "codegen/exchange/widths/paired_transfer_alternatives.hpp"
#include "exchange/testing/topology.hpp"

namespace vexa_codegen::exchange::reuse {
namespace {

using test::alignment_sensitive_halo;
using test::pending_transfer;
using vexa_exchange::test::first_tiles;

// Matches the 8 tiles of `first_tiles` and the row count of the recorded programs.
constexpr std::uint16_t tile_count = 8;

// Transfer 0 can go paired; transfer 1, with an odd length, cannot.
std::vector<PendingTransfer> phase() {
  // Transfer 0 moves 64 words from aligned addresses, so it can be paired; transfer 1 moves 33
  // words, an odd length that leaves it at `Word32`.
  return {pending_transfer({.index = 0,
                            .source = 0,
                            .source_addresses = {0},
                            .destinations = {{2, 0x100}, {3, 0x100}},
                            .words = 64}),
          pending_transfer({.index = 1,
                            .source = 4,
                            .source_addresses = {0x40},
                            .destinations = {{5, 0x200}},
                            .words = 33})};
}

// The recipe of placing transfer 1, then transfer 0 as a paired transfer.
ScheduleRecipe recorded_recipe(const vexa_exchange::Topology &topology) {
  const auto transfers = phase();
  // The alternatives and the fingerprint come from the unmoved transfers, as they would when the
  // first full optimisation records a recipe.
  auto alternatives = paired_transfer_alternatives(transfers, topology, tile_count).value();
  const std::vector<PendingTransfer> selected = {*alternatives[0], transfers[1]};
  const auto receive = receive_configuration(selected, tile_count).value();
  const auto problem = SchedulingProblem::create(selected, tile_count);
  // Indices refer to `selected`, so transfer 1 is placed before the paired transfer 0.
  const std::vector<std::uint32_t> order = {1, 0};
  // Placed without proofs and with no alignment retry; `.value()` throws if this phase ever fails
  // to materialise, which stops the test before any replay.
  const auto schedule =
      materialize_schedule_order({topology, problem, receive}, order, IncrementalValidation::Off)
          .value();
  // Fields in declaration order: widths, order, address-free rows, fingerprint.
  return {{ExchangeItemWidth::Paired64, ExchangeItemWidth::Word32},
          order,
          normalized_rows(schedule).value(),
          phase_fingerprint(transfers, tile_count)};
}

TEST(ScheduleRecipeReplay, RebuildsTheRecordedWidthsAndOrder) {
  const auto topology = first_tiles(tile_count);
  const ScheduleRecipe recipe = recorded_recipe(topology);
  // Every address one memory element up.
  auto moved = phase();
  // Adding 0x4000 to every source and destination keeps each span's element relations, so only
  // addresses should change in the replayed programs.
  for (auto &transfer : moved) {
    for (auto &address : transfer.source_addresses)
      address += 0x4000;
    for (auto &destination : transfer.destinations)
      destination.address += 0x4000;
    // Called after editing the addresses so the transfer's source elements follow the new
    // addresses.
    transfer.refresh_source_elements();
  }
  // The paired alternatives are rebuilt for the moved addresses; the replay must take transfer 0
  // from these, not from the recorded phase.
  const auto alternatives = paired_transfer_alternatives(moved, topology, tile_count).value();
  auto replay = recipe.replay(moved, alternatives, topology, tile_count);
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->transfers[0], *alternatives[0]);
  EXPECT_EQ(replay->transfers[1], moved[1]);
  EXPECT_EQ(replay->schedule.order, recipe.order);
  EXPECT_EQ(replay->receive, receive_configuration(replay->transfers, tile_count).value());
  // This is the replay's own acceptance condition, checked again here from outside.
  EXPECT_EQ(normalized_rows(replay->schedule).value(), recipe.rows);
}

TEST(ScheduleRecipeReplay, RejectionsCarryAnErrorOnlyWhenOneStoppedTheReplay) {
  const auto topology = first_tiles(tile_count);
  const auto transfers = phase();
  const auto alternatives = paired_transfer_alternatives(transfers, topology, tile_count).value();
  // Two empty slots: no transfer has a paired form, so the recorded `Paired64` for transfer 0
  // cannot be rebuilt.
  const std::vector<std::optional<PendingTransfer>> no_alternatives(2);

  struct Case {
    const char *name;
    void (*spoil)(ScheduleRecipe &);
    bool without_alternatives;
    const char *error; // nullptr: the recipe just does not fit
  };
  // The first two cases stop before or after placement with nothing failing; the last two break
  // the order, so materialisation itself fails and its error must be carried through.
  const Case cases[] = {
      {"paired width without a paired form", [](ScheduleRecipe &) {}, true, nullptr},
      {"programs of another shape", [](ScheduleRecipe &r) { r.rows[0].push_back(0); }, false,
       nullptr},
      {"order one short", [](ScheduleRecipe &r) { r.order.pop_back(); }, false,
       "exchange address arithmetic overflowed"},
      {"order repeating a transfer",
       [](ScheduleRecipe &r) {
         // Places transfer 1 twice and transfer 0 never, which is not a permutation of the two
         // transfers.
         r.order = {1, 1};
       },
       false,
       "exchange-schedule invariant failed: exchange order is not a topological permutation"},
  };
  for (const auto &c : cases) {
    ScheduleRecipe recipe = recorded_recipe(topology);
    c.spoil(recipe);
    auto replay = recipe.replay(transfers, c.without_alternatives ? no_alternatives : alternatives,
                                topology, tile_count);
    ASSERT_FALSE(replay) << c.name;
    // A null expected message stands for an empty `error` optional, meaning the recipe just no
    // longer fits.
    if (c.error == nullptr) {
      EXPECT_FALSE(replay.error().error) << c.name;
    } else {
      ASSERT_TRUE(replay.error().error) << c.name;
      EXPECT_EQ(replay.error().error->to_string(), c.error) << c.name;
    }
  }
}

TEST(ScheduleRecipeReplay, AlignmentFailureIsRetriedWithEveryPlacementProven) {
  constexpr std::uint16_t halo_tiles = 6;
  const auto topology = first_tiles(halo_tiles);
  // A phase whose unproven placement is known to misplace a SENDPICP, which is what triggers the
  // retry path.
  const auto transfers = alignment_sensitive_halo();
  const auto receive = receive_configuration(transfers, halo_tiles).value();
  const auto problem = SchedulingProblem::create(transfers, halo_tiles);
  std::vector<std::uint32_t> order(transfers.size());
  // The identity order 0, 1, …, n-1, with every transfer at `Word32`.
  std::iota(order.begin(), order.end(), 0u);

  // Establishes the precondition: placed without proofs, the finished programs fail only on
  // SENDPICP alignment.
  auto deferred =
      materialize_schedule_order({topology, problem, receive}, order, IncrementalValidation::Off);
  ASSERT_FALSE(deferred);
  ASSERT_EQ(deferred.error().to_string(),
            "exchange schedule is not encodable: SENDPICP instruction alignment");
  // Placed with every step proven, the same order encodes; its rows become the recorded shape.
  const auto proven =
      materialize_schedule_order({topology, problem, receive}, order, IncrementalValidation::On)
          .value();

  const ScheduleRecipe recipe{
      std::vector<ExchangeItemWidth>(transfers.size(), ExchangeItemWidth::Word32), order,
      normalized_rows(proven).value(), phase_fingerprint(transfers, halo_tiles)};
  // Every recorded width is `Word32`, so the alternatives are never consulted and may all be
  // empty.
  const std::vector<std::optional<PendingTransfer>> no_alternatives(transfers.size());
  auto replay = recipe.replay(transfers, no_alternatives, topology, halo_tiles);
  // Succeeds only if the replay retried with proofs, since the unproven placement fails as shown
  // above.
  ASSERT_TRUE(replay) << (replay.error().error ? replay.error().error->to_string() : "no fit");
  // The replay must reproduce exactly the proven placement, not just its address-free rows.
  EXPECT_EQ(replay->schedule.activities, proven.activities);
  EXPECT_EQ(replay->schedule.horizon, proven.horizon);
}

} // namespace
} // namespace vexa_codegen::exchange::reuse
