// The rows one transfer is sent with, chosen by its width and receivers: a
// paired multicast for 64-bit transfers, the point-to-point form for a point
// receiver's one transfer, a multicast otherwise. The rows come with the
// sender's source address and every patched receive address written in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/receive_configuration.hpp"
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

} // namespace vexa_codegen::exchange
