#include "codegen/exchange/entry/schedule_portfolio.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/bounds/conflict_lower_bound.hpp"
#include "codegen/exchange/bounds/earliest_offsets.hpp"
#include "codegen/exchange/bounds/endpoint_lower_bound.hpp"
#include "codegen/exchange/bounds/tight_lower_bound.hpp"
#include "codegen/exchange/entry/candidate_runs.hpp"
#include "codegen/exchange/entry/schedule_entry.hpp"
#include "codegen/exchange/improve/improve_pending_schedule.hpp"
#include "codegen/exchange/testing/wide_multicasts.hpp"
#include "codegen/exchange/validate/schedule_validation.hpp"
#include "workload/workload.hpp"

namespace vexa_codegen::exchange {
namespace {

constexpr std::uint16_t tiles = 16;
constexpr std::uint8_t combined = 0;
const FirstScheduleStrategy greedy_combined = GreedyStrategy{.priority = GreedyPriority::Combined};

// One small generated phase of `family`.
ExchangeScheduleProblem generated(snapshot_gen::Family family, std::uint64_t seed) {
  return snapshot_gen::generate_phase(family, tiles, 40, seed).value();
}

std::string label(snapshot_gen::Family family, std::uint64_t seed) {
  return std::string(snapshot_gen::to_string(family)) + " seed " + std::to_string(seed);
}

TEST(SchedulePortfolio, CandidatesAreTheExactOptionsThenTheOtherPriorities) {
  const auto names = [](const FirstScheduleStrategy &production) {
    std::vector<std::string> out;
    for (const FirstScheduleStrategy &candidate : portfolio_candidates(production))
      out.push_back(strategy_name(candidate));
    return out;
  };
  const std::vector<std::string> exact{"exact-start-20", "exact-start-100", "exact-finish-0",
                                       "exact-finish-20", "exact-start-20-reversed"};
  auto combined = exact;
  combined.insert(combined.end(), {"greedy-directional", "greedy-remaining-directional"});
  EXPECT_EQ(names(greedy_combined), combined);
  auto directional = exact;
  directional.insert(directional.end(), {"greedy-combined", "greedy-remaining-directional"});
  EXPECT_EQ(names(GreedyStrategy{.priority = GreedyPriority::Directional}), directional);
  // A production priority the portfolio does not try adds none of its own.
  auto remaining = exact;
  remaining.insert(remaining.end(),
                   {"greedy-combined", "greedy-directional", "greedy-remaining-directional"});
  EXPECT_EQ(names(GreedyStrategy{.priority = GreedyPriority::RemainingCombined}), remaining);
  EXPECT_EQ(names(StreamWaveStrategy{.stream_words = 64}), remaining);
}

// Every family: the kept schedule is never longer than production's, it
// validates, the report names a winner consistent with the horizons, and a
// second run gives the same bytes.
TEST(SchedulePortfolio, KeepsAValidScheduleNoLongerThanProductionDeterministically) {
  for (const snapshot_gen::Family family : snapshot_gen::all_families())
    for (const std::uint64_t seed : {1u, 2u}) {
      const ExchangeScheduleProblem problem = generated(family, seed);
      const auto production = schedule_exchange_problem_with_priority(tiles, problem, combined, 0);
      const auto kept =
          schedule_exchange_problem_with_portfolio(tiles, problem, greedy_combined, WorkerCount(1));
      ASSERT_TRUE(production.has_value() && kept.has_value()) << label(family, seed);
      const PortfolioReport &report = kept->report;
      EXPECT_EQ(report.production_horizon, production->horizon) << label(family, seed);
      EXPECT_EQ(report.kept_horizon, kept->phase.horizon) << label(family, seed);
      EXPECT_LE(kept->phase.horizon, production->horizon) << label(family, seed);
      EXPECT_EQ(report.winner == "production", kept->phase.horizon == production->horizon)
          << label(family, seed);
      EXPECT_EQ(kept->phase.initial_horizon, production->initial_horizon) << label(family, seed);
      EXPECT_EQ(report.candidates, 7u) << label(family, seed);
      EXPECT_EQ(report.endpoint_lower_bound, production->endpoint_lower_bound);
      EXPECT_GE(report.tight_lower_bound, report.endpoint_lower_bound) << label(family, seed);
      EXPECT_LE(report.tight_lower_bound, kept->phase.horizon) << label(family, seed);
      const auto valid = validate_exchange_schedule(tiles, problem, kept->phase);
      EXPECT_TRUE(valid.has_value()) << label(family, seed) << ": " << valid.error().to_string();

      const auto again =
          schedule_exchange_problem_with_portfolio(tiles, problem, greedy_combined, WorkerCount(1));
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(again->phase, kept->phase) << label(family, seed);
      EXPECT_EQ(again->report, kept->report) << label(family, seed);
    }
}

// Once one candidate needed every placement proven, later ones are placed
// with proofs at once. On this phase some candidates need the proofs and some
// do not; each is the same schedule whether it is placed with proofs at once
// or without them first.
TEST(SchedulePortfolio, PlacingWithProofsAtOnceGivesTheSameCandidates) {
  const auto inputs = phase_inputs(tiles, generated(snapshot_gen::Family::Broadcast, 1));
  ASSERT_TRUE(inputs.has_value());
  const auto profiles =
      profile_transfers(inputs->topology(), inputs->transfers(), inputs->receive(), tiles);
  ASSERT_TRUE(profiles.has_value());
  std::uint32_t needed = 0;
  for (const FirstScheduleStrategy &candidate : portfolio_candidates(greedy_combined)) {
    const std::string name = strategy_name(candidate);
    IncrementalValidation first_without = IncrementalValidation::Off;
    IncrementalValidation at_once = IncrementalValidation::On;
    const auto retried = candidate_schedule(inputs->context(), *profiles, candidate, first_without);
    const auto proven = candidate_schedule(inputs->context(), *profiles, candidate, at_once);
    ASSERT_TRUE(retried.has_value() && proven.has_value()) << name;
    needed += first_without == IncrementalValidation::On ? 1 : 0;
    EXPECT_EQ(at_once, IncrementalValidation::On) << name;
    EXPECT_EQ(retried->order, proven->order) << name;
    EXPECT_EQ(retried->placements, proven->placements) << name;
    EXPECT_EQ(retried->horizon, proven->horizon) << name;
    EXPECT_TRUE(proven->builder.finish().has_value()) << name;
  }
  EXPECT_GT(needed, 0u) << "some candidate needs the proofs";
  EXPECT_LT(needed, portfolio_candidates(greedy_combined).size()) << "some candidate does not";
}

// Every candidate's schedule of `problem`, first and improved, is no
// shorter than the tight bound.
void expect_bound_below_every_candidate(const ExchangeScheduleProblem &problem,
                                        const std::string &label) {
  const auto inputs = phase_inputs(tiles, problem);
  ASSERT_TRUE(inputs.has_value()) << label;
  const auto profiles =
      profile_transfers(inputs->topology(), inputs->transfers(), inputs->receive(), tiles);
  ASSERT_TRUE(profiles.has_value()) << label;
  const std::uint32_t bound = tight_lower_bound(inputs->problem(), *profiles);
  EXPECT_GE(bound, endpoint_work_lower_bound(inputs->transfers(), tiles));
  // The stream waves' list holds every greedy priority and exact option.
  for (const FirstScheduleStrategy &candidate :
       portfolio_candidates(StreamWaveStrategy{.stream_words = 64})) {
    const std::string name = label + " " + strategy_name(candidate);
    IncrementalValidation validation = IncrementalValidation::Off;
    auto schedule = candidate_schedule(inputs->context(), *profiles, candidate, validation);
    ASSERT_TRUE(schedule.has_value()) << name;
    EXPECT_LE(bound, schedule->horizon) << name;
    const ImprovedSchedule improved =
        improve_pending_schedule(inputs->context(), *std::move(schedule));
    EXPECT_LE(bound, improved.schedule.horizon) << name;
  }
}

// The tighter bound is a bound: no schedule of any family is shorter, whether
// greedy under any priority, an exact list schedule, or either improved.
TEST(TightLowerBound, NeverExceedsTheHorizonOfAnySchedule) {
  for (const snapshot_gen::Family family : snapshot_gen::all_families())
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u})
      expect_bound_below_every_candidate(generated(family, seed), label(family, seed));
}

// Wide multicasts from many senders, where the conflict bound decides: their
// receivers take them one after another with the latency differences between
// them, which no bound of one tile sees.
TEST(TightLowerBound, CountsConflictsAcrossTilesAndStaysBelowEverySchedule) {
  for (const std::uint64_t seed : {1u, 2u, 3u, 4u}) {
    const std::string name = "wide multicasts seed " + std::to_string(seed);
    const ExchangeScheduleProblem problem = test::wide_multicasts(tiles, 30, 300, seed);
    expect_bound_below_every_candidate(problem, name);
    const auto inputs = phase_inputs(tiles, problem);
    ASSERT_TRUE(inputs.has_value()) << name;
    const auto profiles =
        profile_transfers(inputs->topology(), inputs->transfers(), inputs->receive(), tiles);
    ASSERT_TRUE(profiles.has_value()) << name;
    const std::uint64_t conflicts = conflict_lower_bound(
        inputs->problem(), *profiles, earliest_offsets(inputs->problem(), *profiles), 0);
    EXPECT_EQ(tight_lower_bound(inputs->problem(), *profiles), conflicts) << name;
    EXPECT_GT(conflicts, endpoint_work_lower_bound(inputs->transfers(), tiles)) << name;
  }
}

// Per-element turnaround: one tile that sends out of an element and receives
// into it cannot overlap the two, so the bound exceeds either side's work.
TEST(TightLowerBound, ASharedElementCountsBothDirectionsAndTheirTurnaround) {
  const ExchangeScheduleProblem problem{
      0,
      {{0, {0x100}, {{1, 0x100}}, 64, ExchangeItemWidth::Word32},
       {1, {0x200}, {{0, 0x200}}, 64, ExchangeItemWidth::Word32}}};
  const auto inputs = phase_inputs(2, problem);
  ASSERT_TRUE(inputs.has_value());
  const SchedulingProblem &scheduling = inputs->problem();
  const auto profiles =
      profile_transfers(inputs->topology(), inputs->transfers(), inputs->receive(), 2);
  ASSERT_TRUE(profiles.has_value());
  const std::uint32_t bound = tight_lower_bound(scheduling, *profiles);
  EXPECT_GE(bound, 128u) << "a send and a receive of 64 items on one element";
  const auto scheduled = schedule_exchange_problem_with_priority(2, problem, combined, 0);
  ASSERT_TRUE(scheduled.has_value());
  EXPECT_LE(bound, scheduled->horizon);
}

// Release after a chain: tiles 1 and 3 forward what tile 0 multicast to them,
// both into tile 2. Neither forward starts before the multicast finishes, and
// then tile 2 still receives 128 items; tile 2's whole receive queue from its
// earliest head, or either chain alone, counts 64 items less.
TEST(TightLowerBound, AReceiveQueueCountsFromWhereItsChainsReleaseIt) {
  const ExchangeScheduleProblem problem{
      0,
      {{0, {0x100}, {{1, 0x200}, {3, 0x200}}, 64, ExchangeItemWidth::Word32},
       {1, {0x200}, {{2, 0x300}}, 64, ExchangeItemWidth::Word32},
       {3, {0x200}, {{2, 0x8000}}, 64, ExchangeItemWidth::Word32}}};
  const auto inputs = phase_inputs(4, problem);
  ASSERT_TRUE(inputs.has_value());
  const SchedulingProblem &scheduling = inputs->problem();
  ASSERT_EQ(scheduling.predecessors[1], std::vector<std::uint32_t>{0});
  ASSERT_EQ(scheduling.predecessors[2], std::vector<std::uint32_t>{0});
  const auto profiles =
      profile_transfers(inputs->topology(), inputs->transfers(), inputs->receive(), 4);
  ASSERT_TRUE(profiles.has_value());
  const std::uint32_t bound = tight_lower_bound(scheduling, *profiles);
  const TransferProfile &multicast = (*profiles)[0];
  const std::uint32_t forward_head = std::min((*profiles)[1].relative.payload_starts[0],
                                              (*profiles)[2].relative.payload_starts[0]);
  EXPECT_GE(bound, multicast.relative_finish() + forward_head + 128)
      << "both forwards wait for the multicast, then tile 2 receives 128 items";
  const auto scheduled = schedule_exchange_problem_with_priority(4, problem, combined, 0);
  ASSERT_TRUE(scheduled.has_value());
  EXPECT_LE(bound, scheduled->horizon);
}

} // namespace
} // namespace vexa_codegen::exchange
