#include "codegen/exchange/improve/improve_pending_schedule.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/bounds/endpoint_lower_bound.hpp"
#include "codegen/exchange/construct/stream_wave_order.hpp"
#include "codegen/exchange/improve/order/matching_wave_order.hpp"
#include "codegen/exchange/schedule/materialize_schedule_order.hpp"
#include "codegen/exchange/testing/simulated_incumbent.hpp"

namespace vexa_codegen::exchange {
namespace {

using order::testing::word_transfer;

// One phase with everything a materialisation needs. The problem borrows the
// transfers, so the phase stays where it was built.
struct Phase {
  Phase(std::vector<PendingTransfer> list, std::uint16_t tiles)
      : transfers(std::move(list)), tile_count(tiles),
        problem(SchedulingProblem::create(transfers, tile_count)),
        receive(receive_configuration(transfers, tile_count).value()),
        topology(order::testing::phase_topology(tile_count)) {}
  Phase(const Phase &) = delete;

  LoweringResult<MaterializedSchedule>
  try_materialize(const std::vector<std::uint32_t> &order) const {
    return materialize_schedule_order(topology, problem, receive, order, false);
  }
  MaterializedSchedule materialize(const std::vector<std::uint32_t> &order) const {
    auto schedule = try_materialize(order);
    if (!schedule)
      ADD_FAILURE() << schedule.error().to_string();
    return std::move(schedule).value();
  }
  ImprovedSchedule improve(MaterializedSchedule initial) const {
    return improve_pending_schedule(topology, problem, receive, std::move(initial));
  }

  std::vector<PendingTransfer> transfers;
  std::uint16_t tile_count;
  SchedulingProblem problem;
  ReceiveConfiguration receive;
  vexa_exchange::Topology topology;
};

TEST(ImprovePendingSchedule, KeepsTheIncumbentWhenTheFirstProposalEqualsIt) {
  // One transfer: no matching waves, and the neighborhood proposes the
  // incumbent order itself.
  const Phase phase({word_transfer(0, 0x100, {{1, 0x100}}, 16)}, 4);
  auto initial = phase.materialize({0});
  const std::uint32_t horizon = initial.horizon;
  const auto improved = phase.improve(std::move(initial));
  EXPECT_EQ(improved.strategy, "full-duplex");
  EXPECT_EQ(improved.neighborhood_improvements, 0u);
  EXPECT_EQ(improved.initial_horizon, horizon);
  EXPECT_EQ(improved.schedule.horizon, horizon);
  EXPECT_EQ(improved.endpoint_lower_bound, 16u);
}

TEST(ImprovePendingSchedule, AMatchingWaveScheduleOfEqualHorizonIsNotAccepted) {
  // Tile 0 sends twice, tile 3 once. The matching waves pair 0->1 with 3->4
  // and leave 0->2 for the second wave: another order with the same horizon.
  const Phase phase({word_transfer(0, 0x100, {{1, 0x100}}, 16),
                     word_transfer(0, 0x200, {{2, 0x100}}, 16),
                     word_transfer(3, 0x100, {{4, 0x100}}, 16)},
                    8);
  const std::vector<std::uint32_t> incumbent{0, 1, 2};
  const auto waves = order::point_to_point_matching_wave_order(phase.problem, incumbent);
  ASSERT_EQ(waves, (std::vector<std::uint32_t>{0, 2, 1}));
  auto initial = phase.materialize(incumbent);
  ASSERT_EQ(phase.materialize(*waves).horizon, initial.horizon);

  const std::uint32_t horizon = initial.horizon;
  const auto improved = phase.improve(std::move(initial));
  EXPECT_NE(improved.strategy, "matching-waves");
  EXPECT_EQ(improved.initial_horizon, horizon);
  EXPECT_LE(improved.schedule.horizon, horizon);
  if (improved.neighborhood_improvements == 0) {
    EXPECT_EQ(improved.strategy, "full-duplex");
    EXPECT_EQ(improved.schedule.order, incumbent);
  }
}

TEST(ImprovePendingSchedule, AcceptsShorterMatchingWaves) {
  // In snapshot order 2->1 waits for 0->1 and 2->3 then waits for 2->1. The
  // first wave pairs 0->1 with 2->3, leaving 2->1 alone in the second.
  const Phase phase({word_transfer(0, 0x1000, {{1, 0x1000}}, 1000),
                     word_transfer(2, 0x1000, {{1, 0x2000}}, 1000),
                     word_transfer(2, 0x2000, {{3, 0x1000}}, 1000)},
                    8);
  auto initial = phase.materialize({0, 1, 2});
  const std::uint32_t horizon = initial.horizon;
  const auto improved = phase.improve(std::move(initial));
  EXPECT_EQ(improved.initial_horizon, horizon);
  EXPECT_LT(improved.schedule.horizon, horizon);
  if (improved.neighborhood_improvements == 0) {
    EXPECT_EQ(improved.strategy, "matching-waves");
    EXPECT_EQ(improved.schedule.order, (std::vector<std::uint32_t>{0, 2, 1}));
  }
}

// The figures a result reports must agree with its schedule and with the
// schedule passed in.
void expect_consistent(const Phase &phase, const ImprovedSchedule &improved,
                       std::uint32_t initial_horizon) {
  EXPECT_EQ(improved.initial_horizon, initial_horizon);
  EXPECT_LE(improved.schedule.horizon, initial_horizon);
  EXPECT_EQ(improved.endpoint_lower_bound,
            endpoint_work_lower_bound(phase.transfers, phase.tile_count));
  EXPECT_LE(improved.endpoint_lower_bound, improved.schedule.horizon);
  EXPECT_EQ(order::testing::topological_permutation_fault(phase.problem, improved.schedule.order),
            "");
  EXPECT_EQ(improved.neighborhood_improvements > 0, improved.strategy == "critical-neighborhood");
  if (improved.strategy == "full-duplex")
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
      const Phase phase(order::testing::generated_phase(family, 64, 120, seed), 64);
      // Address-ordered stream waves, and the snapshot order, as starts.
      const auto waves = order::stream_wave_order(phase.problem, 256).value();
      for (const auto &order : {waves, order::testing::index_order(phase.transfers.size())}) {
        const auto start = [&] { return phase.try_materialize(order); };
        auto initial = start();
        // Not every order of a paired phase encodes; such a start is no
        // schedule to improve.
        if (!initial)
          continue;
        ++starts;
        const std::uint32_t horizon = initial->horizon;
        const auto first = phase.improve(std::move(*initial));
        expect_consistent(phase, first, horizon);
        improvements += first.neighborhood_improvements;

        const auto second = phase.improve(start().value());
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
  EXPECT_GE(starts, 12u);
}

} // namespace
} // namespace vexa_codegen::exchange
