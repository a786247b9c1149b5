/*
 * Runs a phase's front-end steps in a fixed order: the tile-count check, the topology of the first
 * tiles, the transfer conversion, then the receive configuration. The first failure is returned
 * unchanged. On success the pieces are moved into `PhaseInputs`, whose scheduling problem is built
 * over the object's own transfer vector.
 */
#include "codegen/exchange/problem/phase_inputs.hpp"

#include <utility>

#include <fmt/format.h>

namespace vexa_codegen::exchange {

using vexa_exchange::Topology;

LoweringResult<void> check_tile_count(std::uint16_t tile_count) {
  // Zero is refused as well as any count above the board's, which keeps the id slicing in
  // `phase_topology` within the list.
  if (tile_count == 0 || tile_count > Topology::z410_tile_count)
    return std::unexpected(ExchangeLoweringError::invalid_snapshot(
        fmt::format("tile count {} is outside the Z410 topology", tile_count)));
  return {};
}

// A phase of n tiles keeps the first n tiles of the board with their
// physical ids.
LoweringResult<Topology> phase_topology(std::uint16_t tile_count) {
  const auto ids = Topology::z410_physical_ids();
  // Takes the first `tile_count` physical ids; this relies on `check_tile_count` having passed, or
  // the end iterator would run past the list.
  auto topology = Topology::create({ids.begin(), ids.begin() + tile_count});
  if (!topology)
    return std::unexpected(topology.error());
  return *std::move(topology);
}

LoweringResult<PhaseTransfers> phase_transfers(std::uint16_t tile_count,
                                               const ExchangeScheduleProblem &problem) {
  if (auto checked = check_tile_count(tile_count); !checked)
    return std::unexpected(std::move(checked.error()));
  auto topology = phase_topology(tile_count);
  if (!topology)
    return std::unexpected(std::move(topology.error()));
  auto transfers = pending_from_problem(problem, tile_count);
  if (!transfers)
    return std::unexpected(std::move(transfers.error()));
  return PhaseTransfers{.topology = *std::move(topology), .transfers = *std::move(transfers)};
}

// `problem_` is declared after `topology_` and `transfers_`, so both are already initialized when
// `create` reads them. Moving `problem_` earlier in the class would hand it unconstructed members.
PhaseInputs::PhaseInputs(PhaseTransfers phase, ReceiveConfiguration receive)
    : topology_(std::move(phase.topology)), transfers_(std::move(phase.transfers)),
      receive_(std::move(receive)),
      problem_(SchedulingProblem::create(transfers_,
                                         static_cast<std::uint16_t>(topology_.tile_count()))) {}

LoweringResult<PhaseInputs> phase_inputs(std::uint16_t tile_count,
                                         const ExchangeScheduleProblem &problem) {
  auto phase = phase_transfers(tile_count, problem);
  if (!phase)
    return std::unexpected(std::move(phase.error()));
  // Runs only after conversion succeeded and works on the converted records, so a receive error
  // surfaces only for phases whose transfers all passed.
  auto receive = receive_configuration(phase->transfers, tile_count);
  if (!receive)
    return std::unexpected(std::move(receive.error()));
  return PhaseInputs(*std::move(phase), *std::move(receive));
}

} // namespace vexa_codegen::exchange
