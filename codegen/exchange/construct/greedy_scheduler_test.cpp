#include "codegen/exchange/construct/greedy_scheduler.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/phase.hpp"
#include "codegen/exchange/testing/sample_phases.hpp"
#include "codegen/exchange/testing/transfers.hpp"
#include "exchange/builder/tile_program_check.hpp"
#include "exchange/testing/topology.hpp"
#include "runtime/testing/log_capture.hpp"
#include "workload/workload.hpp"

namespace vexa_codegen::exchange {
namespace {

using test::pending_transfer;
using test::Phase;
using vexa_exchange::test::first_tiles;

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
  const auto topology = first_tiles(tile_count);
  std::erase_if(phase.transfers, [&](const ExchangeScheduleTransfer &transfer) {
    if (transfer.width != ExchangeItemWidth::Paired64)
      return false;
    std::vector<std::uint16_t> tiles;
    for (const ExchangeScheduleDestination &destination : transfer.destinations)
      tiles.push_back(destination.tile);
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
  const auto receive = receive_configuration(*transfers, tile_count);
  ASSERT_TRUE(receive.has_value()) << label;
  const auto problem = SchedulingProblem::create(*transfers, tile_count);
  const auto topology = first_tiles(tile_count);

  const auto schedule =
      materialize_greedy_schedule_with_priority({topology, problem, *receive}, priority);
  ASSERT_TRUE(schedule.has_value()) << label << ": " << schedule.error().to_string();
  EXPECT_EQ(schedule->order.size(), transfers->size()) << label;
  EXPECT_EQ(schedule->horizon, schedule->builder.event_cycles()) << label;

  const auto finished = schedule->builder.finish();
  ASSERT_TRUE(finished.has_value()) << label << ": " << finished.error().to_string();
  EXPECT_EQ(finished->horizon, schedule->horizon) << label;
  const auto tiles = schedule->builder.tiles();
  for (std::uint16_t tile = 0; tile < tile_count; ++tile) {
    const auto &program = finished->programs[tile];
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
  struct Workload {
    std::uint16_t tiles;
    std::uint32_t transfers;
    std::uint32_t phases;
    std::uint64_t seed;
  };
  // A crowded small board and a sparse whole board.
  const Workload workloads[] = {{96, 160, 2, 7}, {1472, 300, 1, 19}};
  for (const Workload &workload : workloads)
    for (const snapshot_gen::Family family : snapshot_gen::all_families()) {
      snapshot_gen::WorkloadOptions options;
      options.tile_count = workload.tiles;
      options.transfers_per_phase = workload.transfers;
      options.phase_count = workload.phases;
      options.seed = workload.seed;
      options.family = family;
      const auto snapshot = snapshot_gen::generate_snapshot(options);
      ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
      for (const ExchangeScheduleProblem &generated : snapshot->phases) {
        const ExchangeScheduleProblem phase = routable(generated, options.tile_count);
        EXPECT_GT(phase.transfers.size(), options.transfers_per_phase * 3 / 4);
        for (const GreedyPriority priority : all_priorities)
          expect_encodable(phase, options.tile_count, priority,
                           std::string(snapshot_gen::to_string(family)) + " on " +
                               std::to_string(workload.tiles) + " tiles, phase " +
                               std::to_string(phase.phase) + ", priority " +
                               std::to_string(static_cast<int>(priority)));
      }
    }
}

TEST(GreedyScheduler, TheSameProblemGivesTheSameSchedule) {
  constexpr std::uint16_t tile_count = 64;
  const auto phase = snapshot_gen::generate_phase(snapshot_gen::Family::Mixed, tile_count, 200, 1);
  ASSERT_TRUE(phase.has_value()) << phase.error();
  const auto transfers = *pending_from_problem(*phase, tile_count);
  const auto receive = *receive_configuration(transfers, tile_count);
  const auto problem = SchedulingProblem::create(transfers, tile_count);
  const auto topology = first_tiles(tile_count);
  const auto first = materialize_greedy_schedule_with_priority({topology, problem, receive},
                                                               GreedyPriority::RemainingCombined);
  const auto second = materialize_greedy_schedule_with_priority({topology, problem, receive},
                                                                GreedyPriority::RemainingCombined);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->order, second->order);
  EXPECT_EQ(first->placements, second->placements);
  EXPECT_EQ(first->activities, second->activities);
  EXPECT_EQ(first->horizon, second->horizon);
}

// A multicast back into its own source tile puts the sender's own receive
// control next to its send control. At some lengths that holds at every
// offset; the run then ends with the builder's error, unmasked.
TEST(GreedyScheduler, ALoopbackMulticastThatCannotEncodeEndsWithTheBuildersError) {
  struct Case {
    std::uint32_t words;
    std::string error;
  };
  const Case cases[] = {
      {28, ""},
      {29, "exchange schedule is not encodable: unencodable initial send control"},
      {30, ""},
  };
  const std::uint16_t tile_count = 4;
  const auto topology = first_tiles(tile_count);
  for (const Case &c : cases) {
    const std::vector<PendingTransfer> transfers = {
        pending_transfer({.index = 0,
                          .source = 0,
                          .source_addresses = {0x0},
                          .destinations = {{0, 0x8000}, {1, 0x0}},
                          .words = c.words})};
    const auto receive = *receive_configuration(transfers, tile_count);
    const auto problem = SchedulingProblem::create(transfers, tile_count);
    const auto schedule = materialize_greedy_schedule_with_priority({topology, problem, receive},
                                                                    GreedyPriority::Combined);
    EXPECT_EQ(schedule ? std::string() : schedule.error().to_string(), c.error) << c.words;
  }
}

// The tiles of the halo that trips the instruction alignment.
constexpr std::uint16_t halo_tiles = 6;

TEST(GreedyScheduler, AnAlignmentFailureIsRetriedOnceWithIncrementalValidation) {
  const Phase phase(test::alignment_sensitive_halo(), halo_tiles);
  const auto deferred =
      materialize_greedy_schedule_impl({phase.topology, phase.problem, phase.receive},
                                       IncrementalValidation::Off, GreedyPriority::Combined);
  ASSERT_TRUE(deferred.has_value());
  const auto unaligned = deferred->builder.finish();
  ASSERT_FALSE(unaligned.has_value());
  EXPECT_EQ(unaligned.error().to_string(),
            "exchange schedule is not encodable: SENDPICP instruction alignment");

  // The retry's schedule is the incrementally validated one, returned as it
  // is; here it encodes.
  const auto schedule = materialize_greedy_schedule_with_priority(
      {phase.topology, phase.problem, phase.receive}, GreedyPriority::Combined);
  ASSERT_TRUE(schedule.has_value()) << schedule.error().to_string();
  EXPECT_TRUE(schedule->builder.finish().has_value());
  const auto proven =
      materialize_greedy_schedule_impl({phase.topology, phase.problem, phase.receive},
                                       IncrementalValidation::On, GreedyPriority::Combined);
  ASSERT_TRUE(proven.has_value());
  EXPECT_EQ(schedule->order, proven->order);
  EXPECT_EQ(schedule->activities, proven->activities);
}

// Installs a sink for the scheduler's INFO events on standard error, runs the
// greedy scheduler on the halo phase and exits. It runs in a freshly started
// copy of the test program, so a sink installed earlier in this process
// cannot take its place.
[[noreturn]] void emit_retry_events() {
  vexa_runtime::test::capture_logs(
      {.filter = "vexa_codegen::exchange=info", .format = vexa_runtime::LogFormat::Json});
  const Phase phase(test::alignment_sensitive_halo(), halo_tiles);
  const auto schedule = materialize_greedy_schedule_with_priority(
      {phase.topology, phase.problem, phase.receive}, GreedyPriority::Combined);
  std::fflush(stderr);
  std::_Exit(schedule.has_value() ? 0 : 1);
}

TEST(GreedyScheduler, TheRetryLogsOneEventBeforeAndOneAfter) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string retry =
      R"(\{[^\n]*"level":"INFO","target":"vexa_codegen::exchange",)"
      R"("message":"retrying exchange schedule with incremental instruction-alignment )"
      R"(validation","fields":\{"transfers":10\}\})";
  const std::string finished =
      R"(\{[^\n]*"level":"INFO","target":"vexa_codegen::exchange",)"
      R"("message":"finished incremental instruction-alignment validation",)"
      R"("fields":\{"transfers":10,"elapsed_ms":[0-9]+,"success":true\}\})";
  EXPECT_EXIT(emit_retry_events(), ::testing::ExitedWithCode(0),
              "^" + retry + "\n" + finished + "\n$");
}

} // namespace
} // namespace vexa_codegen::exchange
