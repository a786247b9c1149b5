/*
 * Places a three-transfer phase through materialize_schedule_order with incremental validation Off
 * and checks both an accepted order and each way an order can be rejected. The fixture's
 * materialize builds the PhaseContext from the test phase's topology, problem and receive
 * configuration, so each call starts from an empty schedule.
 */
#include "codegen/exchange/schedule/materialize_schedule_order.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/phase.hpp"
#include "codegen/exchange/testing/transfers.hpp"

namespace vexa_codegen::exchange {
namespace {

using test::pending_transfer;

constexpr std::uint16_t tile_count = 8;

class MaterializeScheduleOrder : public ::testing::Test {
protected:
  // Transfer 1 reads on tile 1 what transfer 0 writes there, so 0 must come
  // first; transfer 2 is independent of both.
  const test::Phase phase{
      {
          pending_transfer(
              {.source = 0, .source_addresses = {0x100}, .destinations = {{1, 0x400}}, .words = 8}),
          pending_transfer(
              {.source = 1, .source_addresses = {0x400}, .destinations = {{2, 0x400}}, .words = 8}),
          pending_transfer(
              {.source = 3, .source_addresses = {0x100}, .destinations = {{4, 0x100}}, .words = 8}),
      },
      tile_count};

  LoweringResult<MaterializedSchedule> materialize(std::vector<std::uint32_t> order) {
    return materialize_schedule_order({phase.topology, phase.problem, phase.receive}, order,
                                      IncrementalValidation::Off);
  }
};

// Order {2, 0, 1} is topological because transfer 2 has no predecessors and 0 comes before 1; the
// schedule keeps the order as given.
TEST_F(MaterializeScheduleOrder, PlacesATopologicalOrderAfterThePredecessors) {
  ASSERT_EQ(phase.problem.predecessors[1], (std::vector<std::uint32_t>{0}));
  const auto schedule = materialize({2, 0, 1});
  ASSERT_TRUE(schedule.has_value()) << schedule.error().to_string();
  EXPECT_EQ(schedule->order, (std::vector<std::uint32_t>{2, 0, 1}));
  EXPECT_EQ(schedule->horizon, schedule->builder.event_cycles());
  // Transfer 1 reads what transfer 0 writes, so its send may not start before 0's latest send or
  // payload end.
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
  // Length is compared first, so the short and long orders fail with the Overflow error before any
  // entry is looked at; {0, 1, 3} fails because 3 is not below the ready list's size, and {1, 0,
  // 2} because 1 is not ready until 0 is placed.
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
