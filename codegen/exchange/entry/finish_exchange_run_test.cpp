/*
 * Tests for `finish_exchange_run`. A small five-tile problem is placed in index order without
 * proofs, wrapped as an improved schedule with fixed figures, and then finished. The tests check
 * that the figures and activities reach the finished phase unchanged, that idle tiles get the idle
 * program, that only `Reused` marks a replay, and that a horizon mismatch with the builder's rows
 * is reported as an invariant failure.
 */
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/entry/schedule_entry.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/materialize_schedule_order.hpp"
#include "codegen/exchange/testing/phase.hpp"
#include "codegen/exchange/validate/schedule_validation.hpp"

namespace vexa_codegen::exchange {
namespace {

// Five tiles: tile 0 sends to tiles 1 and 2, tile 3 sends to tile 1; tile 4
// takes part in nothing.
constexpr std::uint16_t tile_count = 5;

ExchangeScheduleProblem small_problem() {
  return {11,
          {
              {0, {0x100}, {{1, 0x1000}, {2, 0x1000}}, 48, ExchangeItemWidth::Word32},
              {3, {0x200}, {{1, 0x8000}}, 16, ExchangeItemWidth::Word32},
          }};
}

// The problem scheduled in index order, wrapped as the improvement loop
// would hand it over.
struct Scheduled {
  ExchangeScheduleProblem problem = small_problem();
  // `value()` throws if the problem cannot be made pending, so every test assumes it can.
  test::Phase phase{pending_from_problem(problem, tile_count).value(), tile_count};

  ImprovedSchedule improved(ImprovementStrategy strategy = ImprovementStrategy::FullDuplex) const {
    std::vector<std::uint32_t> order(phase.transfers.size());
    std::iota(order.begin(), order.end(), 0u);
    // Placed without proofs, so this small problem must encode without an alignment retry; the
    // `EXPECT_TRUE` below checks that it was placed.
    auto schedule = materialize_schedule_order({phase.topology, phase.problem, phase.receive},
                                               order, IncrementalValidation::Off);
    EXPECT_TRUE(schedule.has_value());
    // The figures 3, 500 and 200 are distinct markers, which the tests expect to be copied into
    // the finished phase unchanged.
    return {.schedule = *std::move(schedule),
            .strategy = strategy,
            .neighborhood_improvements = 3,
            .initial_horizon = 500,
            .endpoint_lower_bound = 200};
  }
};

TEST(FinishExchangeRun, EncodesProgramsAndMovesTheActivities) {
  const Scheduled scheduled;
  auto improved = scheduled.improved();
  // Copied before the move, because `improved` is given up to `finish_exchange_run`.
  const auto activities = improved.schedule.activities;
  const std::uint32_t horizon = improved.schedule.horizon;
  const auto finished = finish_exchange_run(tile_count, 11, scheduled.phase.receive.receive_bases,
                                            std::move(improved));
  ASSERT_TRUE(finished.has_value()) << finished.error().to_string();

  EXPECT_EQ(finished->phase, 11u);
  EXPECT_EQ(finished->horizon, horizon);
  EXPECT_EQ(finished->activities, activities);
  EXPECT_EQ(finished->incoming_bases, scheduled.phase.receive.receive_bases);
  EXPECT_EQ(finished->neighborhood_improvements, 3u);
  EXPECT_EQ(finished->initial_horizon, 500u);
  EXPECT_EQ(finished->endpoint_lower_bound, 200u);
  EXPECT_FALSE(finished->reused);
  EXPECT_EQ(finished->repeat_patches, std::vector<std::vector<ExchangeRowPatch>>(tile_count));
  // Tiles 0 to 3 each send or receive, so they have programs. Tile 4 is in no transfer, so its
  // program is absent and it is marked inactive.
  EXPECT_EQ(finished->active, (std::vector<bool>{true, true, true, true, false}));
  // The idle tile runs the lone `Return` and has nothing to wait for.
  EXPECT_EQ(finished->programs[4], std::vector<std::uint32_t>{0x43A00000});
  EXPECT_EQ(finished->tile_horizons[4], 0u);
  // The finished phase must still pass validation against the original problem.
  EXPECT_TRUE(validate_exchange_schedule(tile_count, scheduled.problem, *finished).has_value());
}

TEST(FinishExchangeRun, OnlyTheReusedStrategyMarksAReplay) {
  const Scheduled scheduled;
  // Only the strategy differs between these calls, so `reused` reflects the strategy alone.
  EXPECT_TRUE(
      finish_exchange_run(tile_count, 11, {}, scheduled.improved(ImprovementStrategy::Reused))
          ->reused);
  for (const ImprovementStrategy computed :
       {ImprovementStrategy::FullDuplex, ImprovementStrategy::MatchingWaves,
        ImprovementStrategy::CriticalNeighborhood})
    EXPECT_FALSE(finish_exchange_run(tile_count, 11, {}, scheduled.improved(computed))->reused);
}

TEST(FinishExchangeRun, HorizonDisagreeingWithTheRowsIsAnInvariantFailure) {
  const Scheduled scheduled;
  auto improved = scheduled.improved();
  const std::uint32_t horizon = improved.schedule.horizon;
  // With rows of horizon H and a schedule horizon of H + 1, the check fails; the message names the
  // row horizon first.
  ++improved.schedule.horizon;
  const auto finished = finish_exchange_run(tile_count, 11, {}, std::move(improved));
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error().to_string(),
            fmt::format("exchange-schedule invariant failed: phase 11 row horizon {} differs "
                        "from scheduled horizon {}",
                        horizon, horizon + 1));
}

} // namespace
} // namespace vexa_codegen::exchange
