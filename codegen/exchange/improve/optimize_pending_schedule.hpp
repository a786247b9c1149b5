// The full optimisation of one set of transfers: a greedy first schedule,
// then the improvement loop. Width selection runs it once per candidate
// transfer set, on the recipe cache's full-optimisation path.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codegen/exchange/improve/improved_schedule.hpp"
#include "codegen/exchange/improve/improvement_trace.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/receive_configuration.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_codegen::exchange {

// Schedules `transfers` greedily with the "combined" priority and improves
// the result; fails only when the greedy schedule does. `trace`, when given,
// receives where the time went.
LoweringResult<ImprovedSchedule>
optimize_pending_schedule(const vexa_exchange::Topology &topology,
                          std::span<const PendingTransfer> transfers,
                          const ReceiveConfiguration &receive, std::uint16_t tile_count,
                          ImprovementTrace *trace = nullptr);

// The same for transfers the result then owns, with their receive
// configuration.
LoweringResult<ScheduledPending> optimize_owned_pending(const vexa_exchange::Topology &topology,
                                                        std::vector<PendingTransfer> transfers,
                                                        std::uint16_t tile_count);

} // namespace vexa_codegen::exchange
