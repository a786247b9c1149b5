// Places a phase's transfers on the cycle timeline in a given order, each as
// early as its predecessors and the fabric allow. The improvement loop
// materialises every proposed order this way, the stream-wave path its first
// order, and the recipe cache a stored order.
#pragma once

#include <cstdint>
#include <span>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/receive_configuration.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_codegen::exchange {

// The complete schedule of `order`, whose programs have been checked to
// encode. Fails with `Overflow` when the order's length is not the transfer
// count, with `Invariant` "exchange order is not a topological permutation"
// when it repeats a transfer, names an invalid one or places one before a
// predecessor, with any error of the placement, and with the builder's
// finishing error as `Exchange` — "SENDPICP instruction alignment" among them,
// which callers retry with `incremental_validation` set.
LoweringResult<MaterializedSchedule>
materialize_schedule_order(const vexa_exchange::Topology &topology,
                           const SchedulingProblem &problem, const ReceiveConfiguration &receive,
                           std::span<const std::uint32_t> order, bool incremental_validation);

} // namespace vexa_codegen::exchange
