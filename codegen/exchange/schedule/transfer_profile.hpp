// What a transfer's placement looks like whatever the schedule around it:
// its routed rows as a `MulticastPlan`, exactly as `MaterializedSchedule::append`
// prepares them, and its timing relative to its offset. A receive window's
// payload and horizon move with the offset alone (what the tile received
// before only changes which controls the window keeps), so one timing at
// offset 0 serves every offset. Order searches use the plan to ask where the
// transfer would go; lower bounds use the relative timing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/receive_configuration.hpp"
#include "exchange/builder/multicast_plan.hpp"
#include "exchange/builder/phase_transfer_timing.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_codegen::exchange {

struct TransferProfile {
  vexa_exchange::MulticastPlan plan;
  std::vector<std::uint16_t> destination_tiles; // in destination order
  std::vector<std::uint16_t> reserved;          // the paired partner, if any
  // Every tile a placement of the transfer reads or changes: the source, the
  // partner, then the destinations.
  std::vector<std::uint16_t> tiles;
  // The timing at offset 0 on tiles that have placed nothing.
  vexa_exchange::PhaseTransferTiming relative;
  std::uint32_t items = 0;

  // Cycles from the offset to the sender's first payload cycle.
  std::uint32_t head() const { return relative.send_start; }
  // Cycles from the offset to the latest horizon of the sender and every
  // receive window.
  std::uint32_t relative_horizon() const { return relative.horizon; }
  // Cycles from the offset to the transfer's finish: its send end or its
  // latest payload end.
  std::uint32_t relative_finish() const;
};

// One profile per transfer, in index order; the first routing or timing
// error is returned (the same error placing the transfer would give).
LoweringResult<std::vector<TransferProfile>>
profile_transfers(const vexa_exchange::Topology &topology,
                  std::span<const PendingTransfer> transfers, const ReceiveConfiguration &receive,
                  std::uint16_t tile_count);

} // namespace vexa_codegen::exchange
