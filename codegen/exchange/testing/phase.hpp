// The phase fixture of the scheduler's tests and benchmarks: a phase's
// pending transfers with everything a placement reads besides them.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/phase_context.hpp"
#include "codegen/exchange/problem/receive_configuration.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "exchange/fabric/topology.hpp"
#include "exchange/testing/topology.hpp"

namespace vexa_codegen::exchange::test {

// The transfers on the first `tile_count` tiles of the Z410 map, their
// dependency graph and their receive configuration. The problem borrows the
// transfers, so a phase stays where it was built.
struct Phase {
  Phase(std::vector<PendingTransfer> list, std::uint16_t tiles)
      : transfers(std::move(list)), tile_count(tiles),
        topology(vexa_exchange::test::first_tiles(tile_count)),
        problem(SchedulingProblem::create(transfers, tile_count)),
        receive(receive_configuration(transfers, tile_count).value()) {}
  Phase(const Phase &) = delete;
  Phase &operator=(const Phase &) = delete;

  PhaseContext context() const { return {topology, problem, receive}; }

  std::vector<PendingTransfer> transfers;
  std::uint16_t tile_count;
  vexa_exchange::Topology topology;
  SchedulingProblem problem;
  ReceiveConfiguration receive;
};

} // namespace vexa_codegen::exchange::test
