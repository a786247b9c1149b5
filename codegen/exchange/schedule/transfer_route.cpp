// Route choice and row patching for one transfer.
#include "codegen/exchange/schedule/transfer_route.hpp"

#include "codegen/exchange/schedule/receive_address_patch.hpp"
#include "exchange/fabric/point_receiver.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {
namespace {

using vexa_exchange::MulticastExchange;

// Turns a fabric result into a lowering result. A fabric error is wrapped in
// `ExchangeLoweringError`, and on success the value is moved out of `result`.
template <typename T> LoweringResult<T> lowered(vexa_exchange::ExchangeResult<T> result) {
  if (!result)
    return std::unexpected(ExchangeLoweringError(result.error()));
  return *std::move(result);
}

// A 32-bit transfer to a point receiver at exactly its incoming base.
bool reaches_point_receiver(const PendingTransfer &transfer, const ReceiveConfiguration &receive) {
  // Only a single 32-bit destination qualifies, so a paired or multicast transfer is never sent
  // point-to-point here.
  if (transfer.width != ExchangeItemWidth::Word32 || transfer.destinations.size() != 1)
    return false;
  const ExchangeScheduleDestination &only = transfer.destinations.front();
  // The tile must receive exactly this one transfer in the phase, and the phase's incoming base
  // must already equal the wanted address. For example, count 1 and base 64 with destination
  // {tile, 64} qualifies; destination address 128, or a count of 2, falls through to the ordinary
  // multicast.
  return receive.receive_counts[only.tile] == 1 && receive.receive_bases[only.tile] == only.address;
}

// Builds a one-row exchange from the point-to-point route. The callers reach it only after
// `reaches_point_receiver`, so `destinations.front()` is the transfer's only destination.
LoweringResult<MulticastExchange> point_exchange(const vexa_exchange::Topology &topology,
                                                 const PendingTransfer &transfer,
                                                 std::uint32_t items) {
  auto point =
      lowered(topology.point_to_point(transfer.source, transfer.destinations.front().tile, items));
  if (!point)
    return std::unexpected(point.error());
  // The receiver row is finalized with the source's physical id. Any of the three fabric lookups
  // failing returns that error, and no rows are built.
  const auto source_physical = lowered(topology.physical(transfer.source));
  if (!source_physical)
    return std::unexpected(source_physical.error());
  const auto row = lowered(finalize_point_receiver(point->receiver, *source_physical));
  if (!row)
    return std::unexpected(row.error());
  // The single receiver row lines up with the single destination; the sender row is taken as the
  // fabric produced it.
  return MulticastExchange{{*row}, point->sender_row};
}

// The cases are tried in this order: a Paired64 transfer always takes the paired multicast;
// otherwise a point receiver takes the point form; everything else takes a plain multicast.
LoweringResult<TransferRoute> choose_route(const vexa_exchange::Topology &topology,
                                           const PendingTransfer &transfer,
                                           const ReceiveConfiguration &receive,
                                           std::span<const std::uint16_t> destination_tiles,
                                           std::uint32_t items) {
  if (transfer.width == ExchangeItemWidth::Paired64) {
    // The partner is looked up before the multicast is built, so a source without a partner fails
    // without building any rows.
    const auto partner = lowered(topology.paired_logical(transfer.source));
    if (!partner)
      return std::unexpected(partner.error());
    auto exchange = lowered(topology.paired_multicast(transfer.source, destination_tiles, items));
    if (!exchange)
      return std::unexpected(exchange.error());
    // The partner travels with the route so that `prepare_transfer` can reserve its tile.
    return TransferRoute{*std::move(exchange), *partner, false};
  }
  if (reaches_point_receiver(transfer, receive)) {
    auto exchange = point_exchange(topology, transfer, items);
    if (!exchange)
      return std::unexpected(exchange.error());
    return TransferRoute{*std::move(exchange), std::nullopt, true};
  }
  auto exchange = lowered(topology.multicast(transfer.source, destination_tiles, items, 0));
  if (!exchange)
    return std::unexpected(exchange.error());
  return TransferRoute{*std::move(exchange), std::nullopt, false};
}

} // namespace

LoweringResult<TransferRoute> route_transfer(const vexa_exchange::Topology &topology,
                                             const PendingTransfer &transfer,
                                             const ReceiveConfiguration &receive,
                                             std::span<const std::uint16_t> destination_tiles,
                                             std::uint32_t items) {
  // Errors from route choice pass through unchanged, since they are already lowering errors.
  auto route = choose_route(topology, transfer, receive, destination_tiles, items);
  if (!route)
    return route;
  // Every route, including the point form, gets the first source address written into its sender
  // row. This requires `source_addresses` to be non-empty.
  if (auto sent = vexa_exchange::patch_sender_address(route->exchange.sender_row,
                                                      transfer.source_addresses.front());
      !sent)
    return std::unexpected(ExchangeLoweringError(sent.error()));
  // A point route skips receive patching, because its receiver takes the incoming base, which
  // `reaches_point_receiver` already matched to the destination address.
  if (route->point)
    return route;
  // Receiver row i is patched with destination i's address, so the rows must come in destination
  // order and match the destinations one for one.
  VEXA_INVARIANT(route->exchange.receiver_rows.size() == transfer.destinations.size(),
                 "one receiver row per destination");
  for (std::size_t i = 0; i < transfer.destinations.size(); ++i)
    if (auto patched = patch_receive_address(route->exchange.receiver_rows[i],
                                             transfer.destinations[i].address);
        !patched)
      return std::unexpected(patched.error());
  return route;
}

LoweringResult<PreparedTransfer> prepare_transfer(const vexa_exchange::Topology &topology,
                                                  const PendingTransfer &transfer,
                                                  const ReceiveConfiguration &receive,
                                                  std::uint32_t items) {
  // The tiles are copied in the transfer's destination order, the same order the receiver rows are
  // patched in.
  std::vector<std::uint16_t> destination_tiles;
  destination_tiles.reserve(transfer.destinations.size());
  for (const ExchangeScheduleDestination &destination : transfer.destinations)
    destination_tiles.push_back(destination.tile);
  auto route = route_transfer(topology, transfer, receive, destination_tiles, items);
  if (!route)
    return std::unexpected(route.error());
  // The exchange is moved into the plan, so `route->exchange` must not be read after this call.
  auto plan = vexa_exchange::MulticastPlan::prepare(std::move(route->exchange));
  if (!plan)
    return std::unexpected(ExchangeLoweringError(plan.error()));
  // The reserved list holds the partner for paired routes and is empty for every other route.
  std::vector<std::uint16_t> reserved;
  if (route->partner)
    reserved.push_back(*route->partner);
  return PreparedTransfer{std::move(destination_tiles), *std::move(plan), route->partner,
                          std::move(reserved)};
}

} // namespace vexa_codegen::exchange
