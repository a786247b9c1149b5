// The rows one transfer is sent with, chosen by its width and receivers: a
// paired multicast for 64-bit transfers, the point-to-point form for a point
// receiver's one transfer, a multicast otherwise. The rows come with the
// sender's source address and every patched receive address written in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/receive_configuration.hpp"
#include "exchange/builder/multicast_plan.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_codegen::exchange {

struct TransferRoute {
  vexa_exchange::MulticastExchange exchange;
  // The paired partner the fabric names for a 64-bit sender.
  std::optional<std::uint16_t> partner;
  // The receiver takes its address from the phase's incoming bases.
  bool point = false;
};

// Routes the transfer (`items` long, to `destination_tiles`) and patches its
// rows. Fabric errors are returned as `Exchange`.
LoweringResult<TransferRoute> route_transfer(const vexa_exchange::Topology &topology,
                                             const PendingTransfer &transfer,
                                             const ReceiveConfiguration &receive,
                                             std::span<const std::uint16_t> destination_tiles,
                                             std::uint32_t items);

// A routed transfer in the form the builder places: the destination tiles in
// the transfer's order, the plan of its rows, and the partner tile a paired
// sender reserves (as `partner` and as the builder's reserved list).
struct PreparedTransfer {
  std::vector<std::uint16_t> destination_tiles;
  vexa_exchange::MulticastPlan plan;
  std::optional<std::uint16_t> partner;
  std::vector<std::uint16_t> reserved;
};

// Routes the transfer (`items` long) to its destinations and prepares the
// plan; a plan the builder refuses is returned as `Exchange`.
LoweringResult<PreparedTransfer> prepare_transfer(const vexa_exchange::Topology &topology,
                                                  const PendingTransfer &transfer,
                                                  const ReceiveConfiguration &receive,
                                                  std::uint32_t items);

} // namespace vexa_codegen::exchange
