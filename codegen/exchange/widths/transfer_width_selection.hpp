// Width selection: whether a phase moves its transfers as ordinary 32-bit
// items or, where they admit it, as paired 64-bit transfers. The phase is
// optimised both ways and the paired version is kept only when it is
// strictly shorter, since it also occupies the senders' partners.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/exchange/improve/improved_schedule.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_codegen::exchange {

// The better of the ordinary and the paired optimisation of the phase's
// transfers. A candidate that fails to schedule is logged and the other one
// is used; when both fail, the ordinary failure is returned. Only the
// topology lookups of the paired alternatives fail the selection outright.
LoweringResult<ScheduledPending> select_transfer_widths(std::uint32_t phase,
                                                        std::vector<PendingTransfer> transfers,
                                                        const vexa_exchange::Topology &topology,
                                                        std::uint16_t tile_count);

} // namespace vexa_codegen::exchange
