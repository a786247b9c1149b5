// The recipe cache on small phases of 8 tiles: full optimisation and
// recording, replay after relocation, and each way a replay falls back.
#include "codegen/exchange/reuse/exchange_schedule_cache.hpp"

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/relocation.hpp"
#include "codegen/exchange/testing/transfers.hpp"
#include "runtime/testing/log_capture.hpp"

namespace vexa_codegen::exchange::reuse {
namespace {

using test::relocated;
using test::snapshot_transfer;

constexpr std::uint16_t tile_count = 8;

// Three transfers between partner pairs with 8-byte aligned addresses: moved
// as paired transfers they take half the cycles, so the cache records paired
// widths.
ExchangeScheduleProblem paired_friendly() {
  return {7,
          {snapshot_transfer({.source = 0,
                              .source_addresses = {0x0},
                              .destinations = {{2, 0x100}, {3, 0x100}},
                              .words = 64}),
           snapshot_transfer({.source = 4,
                              .source_addresses = {0x0},
                              .destinations = {{6, 0x200}, {7, 0x200}},
                              .words = 64}),
           snapshot_transfer({.source = 2,
                              .source_addresses = {0x1000},
                              .destinations = {{0, 0x400}, {1, 0x400}},
                              .words = 32})}};
}

std::vector<ExchangeItemWidth> widths_of(const ExchangeScheduleProblem &problem) {
  std::vector<ExchangeItemWidth> widths;
  for (const auto &transfer : problem.transfers)
    widths.push_back(transfer.width);
  return widths;
}

// Captures the width selection's and the cache's events on standard error,
// in a death test's child.
void log_cache_events() {
  vexa_runtime::test::capture_logs(
      {.filter = "off,vexa_codegen::exchange=debug,vexa_codegen::exchange::order=off"});
}

TEST(ExchangeScheduleCache, FirstRequestOptimisesInFullAndRecordsARecipe) {
  ExchangeScheduleCache cache;
  auto first = cache.schedule_problem(tile_count, paired_friendly());
  ASSERT_TRUE(first) << first.error().to_string();
  EXPECT_FALSE(first->phase.reused);
  EXPECT_EQ(first->problem.phase, 7u);
  EXPECT_EQ(widths_of(first->problem),
            std::vector<ExchangeItemWidth>(3, ExchangeItemWidth::Paired64));
  ASSERT_EQ(cache.recipes().size(), 1u);
  const ScheduleRecipe &recipe = *cache.recipes().at(7);
  EXPECT_EQ(recipe.widths, widths_of(first->problem));
  EXPECT_EQ(recipe.rows.size(), tile_count);
}

TEST(ExchangeScheduleCache, RelocatedRequestReplaysTheRecipe) {
  ExchangeScheduleCache cache;
  auto first = cache.schedule_problem(tile_count, paired_friendly());
  ASSERT_TRUE(first);
  const auto recipe = cache.recipes().at(7);

  // One memory element up: every span keeps its element relations.
  const ExchangeScheduleProblem moved = relocated(paired_friendly(), 0x4000);
  auto replayed = cache.schedule_problem(tile_count, moved);
  ASSERT_TRUE(replayed) << replayed.error().to_string();
  EXPECT_TRUE(replayed->phase.reused);
  EXPECT_EQ(replayed->phase.neighborhood_improvements, 0u);
  EXPECT_EQ(replayed->phase.initial_horizon, replayed->phase.horizon);
  EXPECT_EQ(replayed->phase.horizon, first->phase.horizon);
  EXPECT_EQ(replayed->problem, relocated(first->problem, 0x4000));
  // The stored recipe is left as it was.
  EXPECT_EQ(cache.recipes().at(7), recipe);

  // A replay yields the programs a full optimisation of the moved phase does.
  ExchangeScheduleCache fresh;
  auto full = fresh.schedule_problem(tile_count, moved);
  ASSERT_TRUE(full);
  EXPECT_FALSE(full->phase.reused);
  EXPECT_EQ(replayed->phase.programs, full->phase.programs);
  EXPECT_EQ(replayed->phase.endpoint_lower_bound, full->phase.endpoint_lower_bound);
}

void replay_with_events() {
  log_cache_events();
  ExchangeScheduleCache cache;
  (void)cache.schedule_problem(tile_count, paired_friendly());
  (void)cache.schedule_problem(tile_count, relocated(paired_friendly(), 0x4000));
  std::fflush(stderr);
  std::exit(0);
}

TEST(ExchangeScheduleCache, ReplayAndComparisonAreLogged) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(replay_with_events(), testing::ExitedWithCode(0),
              "^[^\n]* INFO vexa_codegen::exchange: compared ordinary and paired exchange "
              "schedules phase=7 candidates=3 ordinary_horizon=[0-9]+ paired_horizon=[0-9]+ "
              "use_paired=true\n"
              "[^\n]* INFO vexa_codegen::exchange::reuse: reused exchange optimization after "
              "validating relocated rows phase=7\n$");
}

TEST(ExchangeScheduleCache, ADifferentShapeIsOptimisedInFullAndReplacesTheRecipe) {
  struct Change {
    const char *name;
    void (*apply)(ExchangeScheduleProblem &);
  };
  const Change changes[] = {
      {"destination tile", [](auto &p) { p.transfers[2].destinations[1].tile = 5; }},
      {"word count", [](auto &p) { p.transfers[1].words = 48; }},
      {"source address count", [](auto &p) { p.transfers[0].source_addresses.push_back(0x2000); }},
  };
  for (const auto &change : changes) {
    ExchangeScheduleCache cache;
    ASSERT_TRUE(cache.schedule_problem(tile_count, paired_friendly()));
    const auto old_recipe = cache.recipes().at(7);
    ExchangeScheduleProblem changed = paired_friendly();
    change.apply(changed);
    auto result = cache.schedule_problem(tile_count, changed);
    ASSERT_TRUE(result) << change.name << ": " << result.error().to_string();
    EXPECT_FALSE(result->phase.reused) << change.name;
    EXPECT_NE(cache.recipes().at(7), old_recipe) << change.name;
    EXPECT_NE(cache.recipes().at(7)->fingerprint, old_recipe->fingerprint) << change.name;
  }
}

void relocate_out_of_pairing() {
  log_cache_events();
  ExchangeScheduleCache cache;
  (void)cache.schedule_problem(tile_count, paired_friendly());
  // Four bytes up: the phase keeps its shape but no longer admits 64-bit
  // items, so the recorded paired widths cannot be rebuilt.
  auto result = cache.schedule_problem(tile_count, relocated(paired_friendly(), 4));
  std::fprintf(stderr, "reused=%d widths=%d\n", result && result->phase.reused,
               result ? static_cast<int>(result->problem.transfers[0].width) : -1);
  std::fflush(stderr);
  std::exit(0);
}

TEST(ExchangeScheduleCache, MissingPairedAlternativeFallsBackWithoutAnEvent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(relocate_out_of_pairing(), testing::ExitedWithCode(0),
              "^[^\n]* INFO vexa_codegen::exchange: compared ordinary and paired exchange "
              "schedules phase=7 [^\n]*\n"
              "reused=0 widths=0\n$");
}

// Tile 5 reads from the memory element above the one tile 1 writes into it.
// Four KiB up, the written span moves into the element being read: no bytes
// overlap, so the transfers stay independent, but the element hazard now
// keeps them apart in time and the programs change beyond their addresses.
ExchangeScheduleProblem element_neighbours() {
  return {9,
          {snapshot_transfer({.source = 5,
                              .source_addresses = {0x4000},
                              .destinations = {{2, 0x400}, {3, 0x400}, {1, 0x400}, {0, 0x400}},
                              .words = 76}),
           snapshot_transfer({.source = 1,
                              .source_addresses = {0x2000},
                              .destinations = {{3, 0x2000}, {2, 0x2000}, {5, 0x3000}, {4, 0x2000}},
                              .words = 154})}};
}

void relocate_into_a_shared_element() {
  log_cache_events();
  ExchangeScheduleCache cache;
  auto first = cache.schedule_problem(tile_count, element_neighbours());
  const auto recipe = cache.recipes().at(9);
  auto moved = cache.schedule_problem(tile_count, relocated(element_neighbours(), 0x1000));
  std::fprintf(stderr, "reused=%d longer=%d replaced=%d\n", moved && moved->phase.reused,
               first && moved && moved->phase.horizon > first->phase.horizon,
               cache.recipes().at(9) != recipe);
  std::fflush(stderr);
  std::exit(0);
}

TEST(ExchangeScheduleCache, ChangedProgramShapeFallsBackWithoutAnEvent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(relocate_into_a_shared_element(), testing::ExitedWithCode(0),
              "^[^\n]* INFO vexa_codegen::exchange: compared ordinary and paired exchange "
              "schedules phase=9 [^\n]*\n"
              "[^\n]* INFO vexa_codegen::exchange: compared ordinary and paired exchange "
              "schedules phase=9 [^\n]*\n"
              "reused=0 longer=1 replaced=1\n$");
}

TEST(ExchangeScheduleCache, RejectedInputs) {
  ExchangeScheduleProblem paired = paired_friendly();
  paired.transfers[1].width = ExchangeItemWidth::Paired64;
  const struct {
    std::uint16_t tiles;
    ExchangeScheduleProblem problem;
    const char *error;
  } cases[] = {
      {tile_count, paired,
       "invalid exchange-schedule snapshot: width selection requires an ordinary-transfer "
       "capture"},
      {0, paired_friendly(),
       "invalid exchange-schedule snapshot: tile count 0 is outside the Z410 "
       "topology"},
  };
  for (const auto &c : cases) {
    ExchangeScheduleCache cache;
    auto result = cache.schedule_problem(c.tiles, c.problem);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), c.error);
    EXPECT_TRUE(cache.recipes().empty());
  }
}

} // namespace
} // namespace vexa_codegen::exchange::reuse
