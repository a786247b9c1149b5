/*
 * Checks the greedy scheduler end to end on generated workloads. Each phase is turned into pending
 * transfers, a receive configuration and a scheduling problem, then scheduled against a test
 * topology under each priority. `expect_encodable` finishes the schedule's builder into per-tile
 * programs and runs the program checks on every emitted one. `routable` first drops the paired
 * transfers the topology cannot route, so any failure comes from scheduling and not from topology
 * setup. A second test schedules one problem twice and compares the results field by field to show
 * the scheduler is deterministic.
 */
#include "codegen/exchange/greedy_scheduler.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/pending_test_transfers.hpp"
#include "exchange/builder/tile_program_check.hpp"
#include "tools/snapshot_gen/workload.hpp"

namespace vexa_codegen::exchange {
namespace {

// The priorities the encoding test loops over; a priority missing from this list is never
// exercised there.
constexpr GreedyPriority all_priorities[] = {
    GreedyPriority::Combined,
    GreedyPriority::Directional,
    GreedyPriority::RemainingCombined,
    GreedyPriority::RemainingDirectional,
};

// The phase without the paired transfers whose rows the fabric cannot
// assemble: the generator's shortest paired payloads (two items) put a paired
// receiver's controls on one cycle, which the topology refuses with
// "paired receive coincident controls" before anything is scheduled.
ExchangeScheduleProblem routable(ExchangeScheduleProblem phase, std::uint16_t tile_count) {
  // This is the same test topology that `expect_encodable` schedules against, so every transfer
  // kept here is one that this topology can assemble.
  const auto topology = test::first_tiles(tile_count);
  std::erase_if(phase.transfers, [&](const ExchangeScheduleTransfer &transfer) {
    // Only `Paired64` transfers are filtered; transfers of any other width always pass through.
    if (transfer.width != ExchangeItemWidth::Paired64)
      return false;
    std::vector<std::uint16_t> tiles;
    for (const ExchangeScheduleDestination &destination : transfer.destinations)
      tiles.push_back(destination.tile);
    // The transfer is dropped when the topology gives no value for its source, its destination
    // tiles in destination order, and `words / 2`.
    return !topology.paired_multicast(transfer.source, tiles, transfer.words / 2).has_value();
  });
  return phase;
}

// Schedules one phase greedily and checks that the schedule is complete, that
// its builder finishes into programs that pass the program checks, and that
// its horizon is the builder's.
void expect_encodable(const ExchangeScheduleProblem &phase, std::uint16_t tile_count,
                      GreedyPriority priority, const std::string &label) {
  const auto transfers = pending_from_problem(phase, tile_count);
  ASSERT_TRUE(transfers.has_value()) << label << ": " << transfers.error().to_string();
  // The receive configuration comes from the pending transfers and goes to the scheduler alongside
  // the problem and topology; if it cannot be built, the phase is not scheduled at all.
  const auto receive = receive_configuration(*transfers, tile_count);
  ASSERT_TRUE(receive.has_value()) << label;
  const auto problem = SchedulingProblem::create(*transfers, tile_count);
  const auto topology = test::first_tiles(tile_count);

  const auto schedule =
      materialize_greedy_schedule_with_priority(topology, problem, *receive, priority);
  ASSERT_TRUE(schedule.has_value()) << label << ": " << schedule.error().to_string();
  // A complete schedule places every pending transfer, so its order holds exactly one entry per
  // transfer.
  EXPECT_EQ(schedule->order.size(), transfers->size()) << label;
  // The schedule's horizon must equal the builder's event cycles, and the finished horizon is
  // checked against it below, so all three agree.
  EXPECT_EQ(schedule->horizon, schedule->builder.event_cycles()) << label;

  const auto finished = schedule->builder.finish();
  ASSERT_TRUE(finished.has_value()) << label << ": " << finished.error().to_string();
  EXPECT_EQ(finished->horizon, schedule->horizon) << label;
  const auto tiles = schedule->builder.tiles();
  for (std::uint16_t tile = 0; tile < tile_count; ++tile) {
    const auto &program = finished->programs[tile];
    // Tiles without a program are skipped; each emitted program is checked against the builder's
    // state for that same tile.
    if (!program)
      continue;
    const auto checked =
        vexa_exchange::diagnostic::validate_tile_program(tile, tiles[tile], *program);
    EXPECT_TRUE(checked.has_value())
        << label << " tile " << tile << ": " << checked.error().to_string();
  }
}

// Every workload family, including repeats, chains and paired transfers,
// under every priority.
TEST(GreedyScheduler, GeneratedPhasesOfEveryFamilyEncodeUnderEveryPriority) {
  for (const snapshot_gen::Family family : snapshot_gen::all_families()) {
    snapshot_gen::WorkloadOptions options;
    options.tile_count = 96;
    options.transfers_per_phase = 160;
    options.phase_count = 2;
    options.seed = 7;
    options.family = family;
    const auto snapshot = snapshot_gen::generate_snapshot(options);
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
    for (const ExchangeScheduleProblem &generated : snapshot->phases) {
      const ExchangeScheduleProblem phase = routable(generated, options.tile_count);
      // With 160 transfers per phase the bound is 160 * 3 / 4 = 120, so this fails when `routable`
      // removed 40 or more of them.
      EXPECT_GT(phase.transfers.size(), options.transfers_per_phase * 3 / 4);
      for (const GreedyPriority priority : all_priorities)
        expect_encodable(phase, options.tile_count, priority,
                         std::string(snapshot_gen::to_string(family)) + " phase " +
                             std::to_string(phase.phase) + " priority " +
                             std::to_string(static_cast<int>(priority)));
    }
  }
}

// Both runs use identical inputs and RemainingCombined; order, placements, activities and horizon
// are compared directly, without finishing the builder.
TEST(GreedyScheduler, TheSameProblemGivesTheSameSchedule) {
  snapshot_gen::WorkloadOptions options;
  options.tile_count = 64;
  options.transfers_per_phase = 200;
  options.phase_count = 1;
  options.family = snapshot_gen::Family::Mixed;
  const auto snapshot = snapshot_gen::generate_snapshot(options);
  ASSERT_TRUE(snapshot.has_value());
  const auto transfers = *pending_from_problem(snapshot->phases.front(), options.tile_count);
  const auto receive = *receive_configuration(transfers, options.tile_count);
  const auto problem = SchedulingProblem::create(transfers, options.tile_count);
  const auto topology = test::first_tiles(options.tile_count);
  const auto first = materialize_greedy_schedule_with_priority(topology, problem, receive,
                                                               GreedyPriority::RemainingCombined);
  const auto second = materialize_greedy_schedule_with_priority(topology, problem, receive,
                                                                GreedyPriority::RemainingCombined);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->order, second->order);
  EXPECT_EQ(first->placements, second->placements);
  EXPECT_EQ(first->activities, second->activities);
  EXPECT_EQ(first->horizon, second->horizon);
}

} // namespace
} // namespace vexa_codegen::exchange
