/*
 * These tests check the single-phase entry points: the order in which they report errors (tile
 * count, then transfers, then mode and wave size), and the shape of an idle tile's output. They
 * also check that a stream order failing only on SENDPICP alignment is placed again and still
 * finishes. For every workload family and every mode, a finished phase must pass independent
 * validation and must repeat exactly when scheduled twice. Each typed strategy must give the same
 * phase as its numeric mode.
 */
#include "codegen/exchange/entry/schedule_entry.hpp"

#include <string>

#include <gtest/gtest.h>

#include "codegen/exchange/construct/stream_wave_order.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/alignment_failure.hpp"
#include "codegen/exchange/schedule/materialize_schedule_order.hpp"
#include "codegen/exchange/validate/schedule_validation.hpp"
#include "exchange/testing/topology.hpp"
#include "workload/workload.hpp"

namespace vexa_codegen::exchange {
namespace {

using vexa_exchange::test::first_tiles;

// Mode 0 needs no wave size. Tests pass it with `stream_words` 0, which
// `IdleTileRunsTheLoneReturn` shows succeeds.
constexpr std::uint8_t combined = 0;

// A result is reduced to "success" or its error text. Expectations then compare plain strings, and
// a mismatch prints the error itself.
std::string error_text(const LoweringResult<PhysicalExchangePhase> &result) {
  return result ? "success" : result.error().to_string();
}

// Tile 0 sends to tiles 1 and 2, tile 3 to tile 1; tile 4 is idle.
ExchangeScheduleProblem small_problem() {
  // This is phase 3, which `IdleTileRunsTheLoneReturn` checks. It has two transfers, and with 5
  // tiles, tile 4 appears in none of them.
  return {3,
          {
              {0, {0x100}, {{1, 0x1000}, {2, 0x1000}}, 48, ExchangeItemWidth::Word32},
              {3, {0x200}, {{1, 0x8000}}, 16, ExchangeItemWidth::Word32},
          }};
}

// The tile count 1472 succeeds while 1473 fails, so 1472 is the top of the accepted range. Tile 5
// also succeeds in the other tests.
TEST(ScheduleExchangeProblem, TileCountOutsideTheBoardFailsBeforeAnyTransferIsExamined) {
  // The transfer names a tile no phase has; the tile count is still the
  // first thing reported.
  const ExchangeScheduleProblem problem{
      3, {{5000, {}, {{6000, 0x2}}, 0, ExchangeItemWidth::Paired64}}};
  // The transfer names tiles 5000 and 6000, which would fail in any case. So only the order of the
  // checks can explain why the tile count error is the one reported.
  for (const std::uint16_t tiles : {0, 1473, 65535})
    EXPECT_EQ(error_text(schedule_exchange_problem_with_priority(tiles, problem, combined, 0)),
              fmt::format("invalid exchange-schedule snapshot: tile count {} is outside the Z410 "
                          "topology",
                          tiles));
  // The whole board is a valid phase.
  EXPECT_EQ(error_text(schedule_exchange_problem_with_priority(1472, small_problem(), combined, 0)),
            "success");
}

// Two errors are present together: destination 9 lies beyond 5 tiles, and stream mode has a wave
// size of 0. The transfer error winning shows that inputs are checked before the mode.
TEST(ScheduleExchangeProblem, TransferErrorsComeBeforeSchedulingArguments) {
  const ExchangeScheduleProblem problem{
      3, {{0, {0x100}, {{9, 0x1000}}, 16, ExchangeItemWidth::Word32}}};
  EXPECT_EQ(
      error_text(schedule_exchange_problem_with_priority(5, problem, stream_wave_mode, 0)),
      "invalid exchange-schedule snapshot: phase 3 transfer 0 has invalid destination tile 9");
}

// Any nonzero size is enough; 1 passes.
TEST(ScheduleExchangeProblem, StreamModeNeedsAWaveSize) {
  EXPECT_EQ(
      error_text(schedule_exchange_problem_with_priority(5, small_problem(), stream_wave_mode, 0)),
      "invalid exchange-schedule snapshot: stream wave size must be nonzero");
  EXPECT_EQ(
      error_text(schedule_exchange_problem_with_priority(5, small_problem(), stream_wave_mode, 1)),
      "success");
}

// Mode 5 is the first value above 0-4. The wave size is set to 64 so that only the mode can be the
// reason for the refusal.
TEST(ScheduleExchangeProblem, ModeOutsideZeroToFourIsRefused) {
  EXPECT_EQ(error_text(schedule_exchange_problem_with_priority(5, small_problem(), 5, 64)),
            "invalid exchange-schedule snapshot: schedule mode 5 is not one of 0-4");
}

// Tile 4 has no transfers. It is inactive, has no activities, and its program is the single word
// checked here. The improvement loop never lengthens its first schedule, so the horizon stays at
// or below the initial horizon.
TEST(ScheduleExchangeProblem, IdleTileRunsTheLoneReturn) {
  const auto phase = schedule_exchange_problem_with_priority(5, small_problem(), combined, 0);
  ASSERT_TRUE(phase.has_value()) << phase.error().to_string();
  EXPECT_EQ(phase->phase, 3u);
  EXPECT_FALSE(phase->active[4]);
  EXPECT_EQ(phase->programs[4], std::vector<std::uint32_t>{0x43A00000});
  EXPECT_TRUE(phase->activities[4].empty());
  EXPECT_TRUE(phase->active[0] && phase->active[1] && phase->active[2] && phase->active[3]);
  EXPECT_FALSE(phase->reused);
  EXPECT_LE(phase->horizon, phase->initial_horizon);
}

ExchangeScheduleProblem generated(snapshot_gen::Family family, std::uint16_t tile_count,
                                  std::uint32_t transfers, std::uint64_t seed) {
  return snapshot_gen::generate_phase(family, tile_count, transfers, seed).value();
}

// The stream order of this phase, placed without proving each placement,
// finishes with a misaligned SENDPICP; the entry point places it once more
// with proofs and that schedule is the one improved and finished.
TEST(ScheduleExchangeProblem, StreamOrderFailingOnAlignmentIsPlacedAgainWithProofs) {
  // The entry point's pipeline is rebuilt here by hand with validation off. This proves the
  // fixture really fails, and fails only on alignment. Without that proof, the successful run
  // below would show nothing about the retry.
  constexpr std::uint16_t tiles = 6;
  constexpr std::uint32_t wave_words = 16;
  const auto phase = generated(snapshot_gen::Family::Mixed, tiles, 10, 11);
  const auto transfers = pending_from_problem(phase, tiles).value();
  const auto receive = receive_configuration(transfers, tiles).value();
  const auto problem = SchedulingProblem::create(transfers, tiles);
  const auto order = order::stream_wave_order(problem, wave_words).value();
  const auto unproven = materialize_schedule_order({first_tiles(tiles), problem, receive}, order,
                                                   IncrementalValidation::Off);
  ASSERT_FALSE(unproven.has_value());
  ASSERT_TRUE(fails_only_on_alignment(unproven.error()));

  // The same phase, mode and wave size go through the entry point. It must finish and pass
  // independent validation, which it can only do by placing the schedule again with proofs.
  const auto finished =
      schedule_exchange_problem_with_priority(tiles, phase, stream_wave_mode, wave_words);
  ASSERT_TRUE(finished.has_value()) << finished.error().to_string();
  EXPECT_TRUE(validate_exchange_schedule(tiles, phase, *finished).has_value());
}

// One generated phase of every workload family.
std::vector<ExchangeScheduleProblem> family_phases(std::uint16_t tile_count,
                                                   std::uint32_t transfers) {
  // Seed 12 is fixed, so each family's phase is the same on every run.
  std::vector<ExchangeScheduleProblem> phases;
  for (const snapshot_gen::Family family : snapshot_gen::all_families())
    phases.push_back(generated(family, tile_count, transfers, 12));
  return phases;
}

// A numeric mode paired with the wave size it is called with. Only the stream mode gets a nonzero
// size.
struct Mode {
  std::uint8_t code;
  std::uint32_t stream_words;
};
// Modes 0 to 3 take no wave size. The stream mode uses 64 words, which keeps it clear of the
// zero-size error.
constexpr Mode every_mode[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {stream_wave_mode, 64}};

// Every schedule the entry point produces passes the independent
// validation, and scheduling again gives the same phase, whatever the family
// and the mode.
TEST(ScheduleExchangeProblem, EveryFamilyAndModeValidatesAndRepeats) {
  // 64 tiles and 120 transfers per family keep every combination of family and mode cheap enough
  // to run twice.
  constexpr std::uint16_t tiles = 64;
  const auto phases = family_phases(tiles, 120);
  for (std::size_t f = 0; f < phases.size(); ++f)
    for (const Mode mode : every_mode) {
      const auto family = to_string(snapshot_gen::all_families()[f]);
      SCOPED_TRACE(fmt::format("{} mode {}", family, mode.code));
      const auto first =
          schedule_exchange_problem_with_priority(tiles, phases[f], mode.code, mode.stream_words);
      ASSERT_TRUE(first.has_value()) << first.error().to_string();
      const auto valid = validate_exchange_schedule(tiles, phases[f], *first);
      EXPECT_TRUE(valid.has_value()) << valid.error().to_string();
      EXPECT_LE(first->horizon, first->initial_horizon);
      const auto second =
          schedule_exchange_problem_with_priority(tiles, phases[f], mode.code, mode.stream_words);
      ASSERT_TRUE(second.has_value());
      // The whole phase is compared, not just its horizon. Any difference between two runs of the
      // same input fails here.
      EXPECT_TRUE(*first == *second);
    }
}

// A typed strategy runs exactly as its numeric mode does, and the exact list
// schedule, which has no mode, validates as a production first schedule too.
TEST(ScheduleExchangeProblem, TypedStrategiesMatchTheirModes) {
  constexpr std::uint16_t tiles = 64;
  const auto phases = family_phases(tiles, 120);
  // The exact list is run directly because no numeric mode selects it. Finish with window 20 is
  // also one of the portfolio's exact candidates.
  const order::ExactListOptions exact{.key = order::ExactKey::Finish, .window = 20};
  for (std::size_t f = 0; f < phases.size(); ++f) {
    SCOPED_TRACE(to_string(snapshot_gen::all_families()[f]));
    for (const Mode mode : every_mode) {
      // Every mode in `every_mode` must convert to a strategy. If one does not, the comparison
      // below has nothing to run.
      const auto strategy = strategy_of_mode(mode.code, mode.stream_words);
      ASSERT_TRUE(strategy.has_value());
      const auto typed = schedule_exchange_problem(tiles, phases[f], *strategy);
      const auto coded =
          schedule_exchange_problem_with_priority(tiles, phases[f], mode.code, mode.stream_words);
      ASSERT_TRUE(typed.has_value() && coded.has_value());
      // The strategy's name labels a mismatch, so a failure shows which strategy broke.
      EXPECT_TRUE(*typed == *coded) << strategy_name(*strategy);
    }
    const auto listed = schedule_exchange_problem(tiles, phases[f], ExactListStrategy{exact});
    ASSERT_TRUE(listed.has_value()) << listed.error().to_string();
    const auto valid = validate_exchange_schedule(tiles, phases[f], *listed);
    EXPECT_TRUE(valid.has_value()) << valid.error().to_string();
  }
}

// The same on the whole board, where every family spreads over 1472 tiles.
TEST(ScheduleExchangeProblem, EveryFamilyValidatesOnTheWholeBoard) {
  // 1472 tiles is the top of the accepted tile range. With 300 transfers, every family spreads
  // over the whole board.
  constexpr std::uint16_t tiles = 1472;
  const auto phases = family_phases(tiles, 300);
  for (std::size_t f = 0; f < phases.size(); ++f)
    for (const Mode mode : every_mode) {
      SCOPED_TRACE(
          fmt::format("{} mode {}", to_string(snapshot_gen::all_families()[f]), mode.code));
      const auto phase =
          schedule_exchange_problem_with_priority(tiles, phases[f], mode.code, mode.stream_words);
      ASSERT_TRUE(phase.has_value()) << phase.error().to_string();
      const auto valid = validate_exchange_schedule(tiles, phases[f], *phase);
      EXPECT_TRUE(valid.has_value()) << valid.error().to_string();
    }
}

} // namespace
} // namespace vexa_codegen::exchange
