// The critical neighborhood order against incumbents placed on the real
// timeline, whose binding predecessors come from the phase program builder's
// placements rather than from the cheap timing model.
#include "codegen/exchange/improve/order/critical_neighborhood.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/order_checks.hpp"
#include "codegen/exchange/testing/sample_phases.hpp"
#include "exchange/fabric/topology.hpp"
#include "exchange/testing/topology.hpp"

namespace vexa_codegen::exchange::order {
namespace {

using test::topological_permutation_fault;
using Order = std::vector<std::uint32_t>;
using vexa_exchange::test::first_tiles;

// Places the transfers in `order`, each no earlier than its predecessors'
// finishes.
LoweringResult<MaterializedSchedule> materialize(const vexa_exchange::Topology &topology,
                                                 const SchedulingProblem &problem,
                                                 const ReceiveConfiguration &receive,
                                                 const Order &order) {
  MaterializedSchedule schedule =
      MaterializedSchedule::create(problem.tile_count, problem.transfers);
  AppendState state(problem.tile_count);
  std::vector<std::uint32_t> finish(problem.transfers.size(), 0);
  for (const std::uint32_t t : order) {
    std::uint32_t ready = 0;
    for (const std::uint32_t p : problem.predecessors[t])
      ready = std::max(ready, finish[p]);
    const auto placed =
        schedule.append({topology, problem, receive}, {.transfer = t, .ready = ready}, state);
    if (!placed)
      return std::unexpected(placed.error());
    finish[t] = *placed;
  }
  return schedule;
}

TEST(CriticalNeighborhoodOrderOnMaterializedSchedules, ProposalsArePlaceableTopologicalOrders) {
  struct Case {
    snapshot_gen::Family family;
    std::uint16_t tiles;
    std::uint32_t transfers;
    std::uint64_t seed;
  };
  const Case cases[] = {
      {snapshot_gen::Family::Chain, 1472, 300, 1}, {snapshot_gen::Family::Chain, 32, 200, 2},
      {snapshot_gen::Family::Mixed, 64, 200, 3},   {snapshot_gen::Family::Broadcast, 64, 120, 4},
      {snapshot_gen::Family::Halo, 64, 200, 5},
  };
  std::size_t changed = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(to_string(c.family));
    const auto transfers = test::generated_phase(c.family, c.tiles, c.transfers, c.seed);
    ASSERT_FALSE(transfers.empty());
    const auto problem = SchedulingProblem::create(transfers, c.tiles);
    const auto topology = first_tiles(c.tiles);
    const auto receive = receive_configuration(transfers, c.tiles).value();
    const auto incumbent =
        materialize(topology, problem, receive, test::index_order(transfers.size()));
    ASSERT_TRUE(incumbent.has_value()) << incumbent.error().to_string();
    for (const RepairScope scope : {RepairScope::Broader, RepairScope::Local}) {
      SCOPED_TRACE(scope == RepairScope::Local ? "local" : "broader");
      const auto proposal = critical_neighborhood_order(problem, *incumbent, scope);
      if (!proposal)
        continue;
      if (*proposal == incumbent->order)
        continue;
      ++changed;
      ASSERT_EQ(topological_permutation_fault(problem, *proposal), "");
      const auto replaced = materialize(topology, problem, receive, *proposal);
      EXPECT_TRUE(replaced.has_value()) << replaced.error().to_string();
    }
  }
  EXPECT_GT(changed, 0u);
}

} // namespace
} // namespace vexa_codegen::exchange::order
