// The critical neighborhood order against incumbents placed on the real
// timeline, whose binding predecessors come from the phase program builder's
// placements rather than from the cheap timing model.
#include "codegen/exchange/improve/order/critical_neighborhood.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/schedule/materialize_schedule_order.hpp"
#include "codegen/exchange/testing/order_checks.hpp"
#include "codegen/exchange/testing/sample_phases.hpp"
#include "exchange/fabric/topology.hpp"
#include "exchange/testing/topology.hpp"

namespace vexa_codegen::exchange::order {
namespace {

using test::topological_permutation_fault;
using Order = std::vector<std::uint32_t>;
using vexa_exchange::test::first_tiles;

// For five generated phases, the identity order is placed on the real timeline as the incumbent,
// both scopes propose a new order, and each proposal that differs must be topological and
// placeable again.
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
    const PhaseContext phase{.topology = topology, .problem = problem, .receive = receive};
    // With incremental validation off, the incumbent's binding predecessors come from the real
    // placements rather than from the cheap model.
    const auto incumbent = place_schedule_order(phase, test::index_order(transfers.size()),
                                                IncrementalValidation::Off);
    ASSERT_TRUE(incumbent.has_value()) << incumbent.error().to_string();
    for (const RepairScope scope : {RepairScope::Broader, RepairScope::Local}) {
      SCOPED_TRACE(scope == RepairScope::Local ? "local" : "broader");
      const auto proposal = critical_neighborhood_order(problem, *incumbent, scope);
      // An absent proposal means the broader queue-work budget ran out, which is allowed, so that
      // scope is skipped.
      if (!proposal)
        continue;
      // A proposal equal to the incumbent tests nothing, so it is neither counted nor placed.
      if (*proposal == incumbent->order)
        continue;
      ++changed;
      // The order must be topological before it is placed; the ASSERT stops the case at the first
      // faulty proposal.
      ASSERT_EQ(topological_permutation_fault(problem, *proposal), "");
      const auto replaced = place_schedule_order(phase, *proposal, IncrementalValidation::Off);
      // The real timeline may still reject an order the cheap model accepted, and this check
      // catches that.
      EXPECT_TRUE(replaced.has_value()) << replaced.error().to_string();
    }
  }
  // At least one proposal must differ from its incumbent, or every check above could have been
  // skipped.
  EXPECT_GT(changed, 0u);
}

} // namespace
} // namespace vexa_codegen::exchange::order
