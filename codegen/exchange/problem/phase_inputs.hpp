// The scheduler's front door for one snapshot phase: the checks and
// conversions every way of scheduling a phase starts with — the tile count,
// the phase's topology, the checked transfers, their receive configuration
// and the scheduling problem over them. The entry point, the portfolio and
// the recipe cache all begin here, so they refuse the same phases with the
// same first error.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/phase_context.hpp"
#include "codegen/exchange/problem/receive_configuration.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_codegen::exchange {

// Fails with `InvalidSnapshot` "tile count {} is outside the Z410 topology"
// unless 1 <= `tile_count` <= the board's tile count.
LoweringResult<void> check_tile_count(std::uint16_t tile_count);

// The topology of a phase of `tile_count` tiles: the first tiles of the Z410
// map, each keeping its physical id. The caller has checked the tile count;
// the map's own error is returned as `Exchange`.
LoweringResult<vexa_exchange::Topology> phase_topology(std::uint16_t tile_count);

// A phase's topology and checked transfers, in snapshot order.
struct PhaseTransfers {
  vexa_exchange::Topology topology;
  std::vector<PendingTransfer> transfers;
};

// Fails on a tile count outside the Z410 topology (`InvalidSnapshot`), or
// with the first error of the topology or of the transfers' checks.
LoweringResult<PhaseTransfers> phase_transfers(std::uint16_t tile_count,
                                               const ExchangeScheduleProblem &problem);

// Everything a run derives from a snapshot phase before scheduling it. The
// problem borrows `transfers`; moving the inputs moves the transfers' buffer
// with them, so the borrow stays valid, while a copy would not: copies are
// refused.
class PhaseInputs {
public:
  PhaseInputs(PhaseTransfers phase, ReceiveConfiguration receive);
  PhaseInputs(PhaseInputs &&) = default;
  PhaseInputs &operator=(PhaseInputs &&) = default;
  PhaseInputs(const PhaseInputs &) = delete;
  PhaseInputs &operator=(const PhaseInputs &) = delete;

  const vexa_exchange::Topology &topology() const { return topology_; }
  const std::vector<PendingTransfer> &transfers() const { return transfers_; }
  const ReceiveConfiguration &receive() const { return receive_; }
  const SchedulingProblem &problem() const { return problem_; }
  PhaseContext context() const { return {topology_, problem_, receive_}; }

  // The receive bases, moved out for the finished phase.
  std::vector<std::uint32_t> take_receive_bases() && { return std::move(receive_.receive_bases); }

private:
  vexa_exchange::Topology topology_;
  std::vector<PendingTransfer> transfers_;
  ReceiveConfiguration receive_;
  SchedulingProblem problem_;
};

// `phase_transfers`, then the receive configuration (its first error) and
// the scheduling problem.
LoweringResult<PhaseInputs> phase_inputs(std::uint16_t tile_count,
                                         const ExchangeScheduleProblem &problem);

} // namespace vexa_codegen::exchange
