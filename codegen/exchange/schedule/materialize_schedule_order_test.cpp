#include "codegen/exchange/schedule/materialize_schedule_order.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/simulated_incumbent.hpp"

namespace vexa_codegen::exchange {
namespace {

using order::testing::word_transfer;

constexpr std::uint16_t tile_count = 8;

class MaterializeScheduleOrder : public ::testing::Test {
protected:
  // Transfer 1 reads on tile 1 what transfer 0 writes there, so 0 must come
  // first; transfer 2 is independent of both.
  std::vector<PendingTransfer> transfers{
      word_transfer(0, 0x100, {{1, 0x400}}, 8),
      word_transfer(1, 0x400, {{2, 0x400}}, 8),
      word_transfer(3, 0x100, {{4, 0x100}}, 8),
  };
  SchedulingProblem problem = SchedulingProblem::create(transfers, tile_count);
  ReceiveConfiguration receive = receive_configuration(transfers, tile_count).value();
  vexa_exchange::Topology topology = order::testing::phase_topology(tile_count);

  LoweringResult<MaterializedSchedule> materialize(std::vector<std::uint32_t> order) {
    return materialize_schedule_order(topology, problem, receive, order, false);
  }
};

TEST_F(MaterializeScheduleOrder, PlacesATopologicalOrderAfterThePredecessors) {
  ASSERT_EQ(problem.predecessors[1], (std::vector<std::uint32_t>{0}));
  const auto schedule = materialize({2, 0, 1});
  ASSERT_TRUE(schedule.has_value()) << schedule.error().to_string();
  EXPECT_EQ(schedule->order, (std::vector<std::uint32_t>{2, 0, 1}));
  EXPECT_EQ(schedule->horizon, schedule->builder.event_cycles());
  EXPECT_GE(schedule->placements[1]->start, schedule->placements[0]->finish);
  EXPECT_GE(schedule->horizon, schedule->placements[1]->finish);
}

TEST_F(MaterializeScheduleOrder, RejectsOrdersThatAreNoTopologicalPermutation) {
  struct Case {
    const char *name;
    std::vector<std::uint32_t> order;
    std::string error;
  };
  const std::string not_topological =
      "exchange-schedule invariant failed: exchange order is not a topological permutation";
  const std::vector<Case> cases{
      {"one element short", {0, 1}, "exchange address arithmetic overflowed"},
      {"one element long", {0, 1, 2, 2}, "exchange address arithmetic overflowed"},
      // A repeat is found before the omitted transfer could cause a
      // placement error.
      {"a transfer twice", {0, 0, 2}, not_topological},
      {"an invalid index", {0, 1, 3}, not_topological},
      {"a transfer before its predecessor", {1, 0, 2}, not_topological},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto schedule = materialize(c.order);
    ASSERT_FALSE(schedule.has_value());
    EXPECT_EQ(schedule.error().to_string(), c.error);
  }
}

} // namespace
} // namespace vexa_codegen::exchange
