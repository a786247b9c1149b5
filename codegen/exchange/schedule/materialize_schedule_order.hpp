// Places a phase's transfers on the cycle timeline in a given order, each as
// early as its predecessors and the fabric allow. The improvement loop
// materialises every proposed order this way, the stream-wave path its first
// order, and the recipe cache a stored order.
#pragma once

#include <cstdint>
#include <span>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/phase_context.hpp"
#include "codegen/exchange/schedule/incremental_validation.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"

namespace vexa_codegen::exchange {

// The complete schedule of `order`, its programs not yet finished. Fails
// with `Overflow` when the order's length is not the transfer count, with
// `Invariant` "exchange order is not a topological permutation" when it
// repeats a transfer, names an invalid one or places one before a
// predecessor, and with any error of the placement.
LoweringResult<MaterializedSchedule> place_schedule_order(const PhaseContext &phase,
                                                          std::span<const std::uint32_t> order,
                                                          IncrementalValidation validation);

// `place_schedule_order`, then checked to encode: the builder's finishing
// error is returned as `Exchange` — "SENDPICP instruction alignment" among
// them, which `materialize_schedule_order_retrying_alignment` avoids.
LoweringResult<MaterializedSchedule>
materialize_schedule_order(const PhaseContext &phase, std::span<const std::uint32_t> order,
                           IncrementalValidation validation);

// The order materialised without proofs, and once more with every placement
// proven when the finished programs fail only on SENDPICP alignment.
LoweringResult<MaterializedSchedule>
materialize_schedule_order_retrying_alignment(const PhaseContext &phase,
                                              std::span<const std::uint32_t> order);

} // namespace vexa_codegen::exchange
