// What every scheduler of one phase reads and none changes: the phase's
// topology, its scheduling problem (the checked transfers and their
// dependencies) and the transfers' receive configuration. Passed as one value
// so the three cannot come from different phases.
#pragma once

#include "codegen/exchange/problem/receive_configuration.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_codegen::exchange {

struct PhaseContext {
  const vexa_exchange::Topology &topology;
  const SchedulingProblem &problem;
  const ReceiveConfiguration &receive;
};

} // namespace vexa_codegen::exchange
