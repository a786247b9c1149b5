/*
 * Exercises improve_pending_schedule on hand-built phases, where the effect of the matching wave
 * order is known, and on generated phases, where only consistency and determinism are checked. The
 * helpers build the phase context the same way for materialising a start and for improving it, so
 * starts and proposals are placed on one timeline. The neighborhood repair may still shorten a
 * schedule after the matching waves, so exact expectations about strategy and order are checked
 * only when no repair was accepted.
 */
#include "codegen/exchange/improve/improve_pending_schedule.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/bounds/endpoint_lower_bound.hpp"
#include "codegen/exchange/construct/stream_wave_order.hpp"
#include "codegen/exchange/improve/order/matching_wave_order.hpp"
#include "codegen/exchange/schedule/materialize_schedule_order.hpp"
#include "codegen/exchange/testing/order_checks.hpp"
#include "codegen/exchange/testing/phase.hpp"
#include "codegen/exchange/testing/sample_phases.hpp"
#include "codegen/exchange/testing/transfers.hpp"

namespace vexa_codegen::exchange {
namespace {

using test::pending_transfer;
using test::Phase;

// The transfers placed in `order` on the phase's real timeline.
LoweringResult<MaterializedSchedule> try_materialize(const Phase &phase,
                                                     const std::vector<std::uint32_t> &order) {
  // Validation is off, as in the improvement loop's own materialisations, so the start and the
  // proposals are judged alike.
  return materialize_schedule_order({phase.topology, phase.problem, phase.receive}, order,
                                    IncrementalValidation::Off);
}
MaterializedSchedule materialize(const Phase &phase, const std::vector<std::uint32_t> &order) {
  // A materialisation error is reported as a test failure carrying its message.
  auto schedule = try_materialize(phase, order);
  if (!schedule)
    ADD_FAILURE() << schedule.error().to_string();
  return std::move(schedule).value();
}
ImprovedSchedule improve(const Phase &phase, MaterializedSchedule initial) {
  // No trace is passed, so only the returned figures are checked.
  return improve_pending_schedule({phase.topology, phase.problem, phase.receive},
                                  std::move(initial));
}

TEST(ImprovePendingSchedule, KeepsTheIncumbentWhenTheFirstProposalEqualsIt) {
  // One transfer: no matching waves, and the neighborhood proposes the
  // incumbent order itself.
  const Phase phase(
      {pending_transfer(
          {.source = 0, .source_addresses = {0x100}, .destinations = {{1, 0x100}}, .words = 16})},
      4);
  auto initial = materialize(phase, {0});
  const std::uint32_t horizon = initial.horizon;
  // The neighborhood step returns false on a proposal equal to the incumbent, so the loop stops
  // with strategy FullDuplex and the initial horizon unchanged.
  const auto improved = improve(phase, std::move(initial));
  EXPECT_EQ(improved.strategy, ImprovementStrategy::FullDuplex);
  EXPECT_EQ(improved.neighborhood_improvements, 0u);
  EXPECT_EQ(improved.initial_horizon, horizon);
  EXPECT_EQ(improved.schedule.horizon, horizon);
  // The bound is computed from the transfers when the loop is built, independent of anything the
  // search accepts.
  EXPECT_EQ(improved.endpoint_lower_bound, 16u);
}

TEST(ImprovePendingSchedule, AMatchingWaveScheduleOfEqualHorizonIsNotAccepted) {
  // Tile 0 sends twice, tile 3 once. The matching waves pair 0->1 with 3->4
  // and leave 0->2 for the second wave: another order with the same horizon.
  const Phase phase(
      {pending_transfer(
           {.source = 0, .source_addresses = {0x100}, .destinations = {{1, 0x100}}, .words = 16}),
       pending_transfer(
           {.source = 0, .source_addresses = {0x200}, .destinations = {{2, 0x100}}, .words = 16}),
       pending_transfer(
           {.source = 3, .source_addresses = {0x100}, .destinations = {{4, 0x100}}, .words = 16})},
      8);
  const std::vector<std::uint32_t> incumbent{0, 1, 2};
  const auto waves = order::point_to_point_matching_wave_order(phase.problem, incumbent);
  ASSERT_EQ(waves, (std::vector<std::uint32_t>{0, 2, 1}));
  auto initial = materialize(phase, incumbent);
  // This premise makes the test meaningful: the wave order ties with the incumbent, and
  // accept_if_shorter needs a strictly smaller horizon.
  ASSERT_EQ(materialize(phase, *waves).horizon, initial.horizon);

  const std::uint32_t horizon = initial.horizon;
  const auto improved = improve(phase, std::move(initial));
  EXPECT_NE(improved.strategy, ImprovementStrategy::MatchingWaves);
  EXPECT_EQ(improved.initial_horizon, horizon);
  EXPECT_LE(improved.schedule.horizon, horizon);
  // A later repair may still win, so the exact incumbent is required only when no repair was
  // accepted.
  if (improved.neighborhood_improvements == 0) {
    EXPECT_EQ(improved.strategy, ImprovementStrategy::FullDuplex);
    EXPECT_EQ(improved.schedule.order, incumbent);
  }
}

TEST(ImprovePendingSchedule, AcceptsShorterMatchingWaves) {
  // In snapshot order 2->1 waits for 0->1 and 2->3 then waits for 2->1. The
  // first wave pairs 0->1 with 2->3, leaving 2->1 alone in the second.
  const Phase phase({pending_transfer({.source = 0,
                                       .source_addresses = {0x1000},
                                       .destinations = {{1, 0x1000}},
                                       .words = 1000}),
                     pending_transfer({.source = 2,
                                       .source_addresses = {0x1000},
                                       .destinations = {{1, 0x2000}},
                                       .words = 1000}),
                     pending_transfer({.source = 2,
                                       .source_addresses = {0x2000},
                                       .destinations = {{3, 0x1000}},
                                       .words = 1000})},
                    8);
  auto initial = materialize(phase, {0, 1, 2});
  const std::uint32_t horizon = initial.horizon;
  const auto improved = improve(phase, std::move(initial));
  EXPECT_EQ(improved.initial_horizon, horizon);
  // Strictly shorter means some proposal was accepted; with no repair after it, that proposal must
  // be the wave order {0, 2, 1}.
  EXPECT_LT(improved.schedule.horizon, horizon);
  if (improved.neighborhood_improvements == 0) {
    EXPECT_EQ(improved.strategy, ImprovementStrategy::MatchingWaves);
    EXPECT_EQ(improved.schedule.order, (std::vector<std::uint32_t>{0, 2, 1}));
  }
}

// The figures a result reports must agree with its schedule and with the
// schedule passed in.
void expect_consistent(const Phase &phase, const ImprovedSchedule &improved,
                       std::uint32_t initial_horizon) {
  // The initial horizon is read from the schedule passed in, before any proposal replaces it.
  EXPECT_EQ(improved.initial_horizon, initial_horizon);
  EXPECT_LE(improved.schedule.horizon, initial_horizon);
  EXPECT_EQ(improved.endpoint_lower_bound,
            endpoint_work_lower_bound(phase.transfers, phase.tile_count));
  EXPECT_LE(improved.endpoint_lower_bound, improved.schedule.horizon);
  EXPECT_EQ(test::topological_permutation_fault(phase.problem, improved.schedule.order), "");
  // Each accepted repair both counts itself and sets CriticalNeighborhood, and repairs run only
  // after the single matching wave attempt, so the count is positive exactly when the strategy
  // names the neighborhood.
  EXPECT_EQ(improved.neighborhood_improvements > 0,
            improved.strategy == ImprovementStrategy::CriticalNeighborhood);
  // FullDuplex means no proposal was accepted; every other strategy is set only by a strictly
  // shorter candidate.
  if (improved.strategy == ImprovementStrategy::FullDuplex)
    EXPECT_EQ(improved.schedule.horizon, initial_horizon);
  else
    EXPECT_LT(improved.schedule.horizon, initial_horizon);
}

TEST(ImprovePendingSchedule, NeverLengthensAGeneratedPhaseAndIsDeterministic) {
  using snapshot_gen::Family;
  std::uint64_t improvements = 0, starts = 0;
  for (const Family family : {Family::Mixed, Family::Halo, Family::Chain, Family::Paired64}) {
    for (std::uint64_t seed = 1; seed <= 2; ++seed) {
      SCOPED_TRACE(std::string(snapshot_gen::to_string(family)) + " seed " + std::to_string(seed));
      const Phase phase(test::generated_phase(family, 64, 120, seed), 64);
      // Address-ordered stream waves, and the snapshot order, as starts.
      const auto waves = order::stream_wave_order(phase.problem, 256).value();
      for (const auto &order : {waves, test::index_order(phase.transfers.size())}) {
        // A callable rather than a value, so the same start can be rebuilt for the second run
        // after the first consumes it by move.
        const auto start = [&] { return try_materialize(phase, order); };
        auto initial = start();
        // Not every order of a paired phase encodes; such a start is no
        // schedule to improve.
        if (!initial)
          continue;
        ++starts;
        const std::uint32_t horizon = initial->horizon;
        const auto first = improve(phase, std::move(*initial));
        expect_consistent(phase, first, horizon);
        improvements += first.neighborhood_improvements;

        // The loop is deterministic: a fresh copy of the same start must yield the same order,
        // horizon, activities, strategy and repair count.
        const auto second = improve(phase, start().value());
        EXPECT_EQ(second.schedule.order, first.schedule.order);
        EXPECT_EQ(second.schedule.horizon, first.schedule.horizon);
        EXPECT_EQ(second.schedule.activities, first.schedule.activities);
        EXPECT_EQ(second.strategy, first.strategy);
        EXPECT_EQ(second.neighborhood_improvements, first.neighborhood_improvements);
      }
    }
  }
  // The loop does accept repairs on these phases, so the checks above cover
  // accepted proposals too.
  EXPECT_GT(improvements, 0u);
  // Four families, two seeds and two orders give sixteen starts; at least twelve must materialise
  // for the checks to cover enough phases.
  EXPECT_GE(starts, 12u);
}

} // namespace
} // namespace vexa_codegen::exchange
