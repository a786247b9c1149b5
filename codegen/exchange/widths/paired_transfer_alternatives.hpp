// The paired (64-bit) form of a phase's ordinary transfers. A 32-bit transfer
// can move as half as many 64-bit items when its sender has a paired partner
// in the phase, its receivers come in partner pairs, and every address is
// 8-byte aligned; the paired form also occupies the sender's partner.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_codegen::exchange {

// Per transfer, in transfer order, its paired alternative, or nothing when it
// has none. Fails with `Exchange` only when a source or a destination names a
// tile outside the topology.
LoweringResult<std::vector<std::optional<PendingTransfer>>>
paired_transfer_alternatives(std::span<const PendingTransfer> transfers,
                             const vexa_exchange::Topology &topology, std::uint16_t tile_count);

} // namespace vexa_codegen::exchange
