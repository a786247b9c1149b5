// Profiles route each transfer once with the route `append` uses and read the
// relative timing off a builder that has placed nothing.
#include "codegen/exchange/transfer_profile.hpp"

#include <algorithm>

#include "codegen/exchange/transfer_route.hpp"
#include "exchange/builder/phase_program_builder.hpp"

namespace vexa_codegen::exchange {
namespace {

// Routes the transfer, prepares a multicast plan from the routed rows, then asks a builder with
// nothing placed for the timing at start cycle 0. The profile's timing is therefore relative to
// the transfer's own start. The first step that fails ends the profile with that step's error.
LoweringResult<TransferProfile> profile_of(const vexa_exchange::Topology &topology,
                                           const vexa_exchange::PhaseProgramBuilder &empty,
                                           const PendingTransfer &transfer,
                                           const ReceiveConfiguration &receive) {
  std::vector<std::uint16_t> destination_tiles;
  destination_tiles.reserve(transfer.destinations.size());
  for (const ExchangeScheduleDestination &destination : transfer.destinations)
    destination_tiles.push_back(destination.tile);
  const std::uint32_t items = transfer.items();
  auto route = route_transfer(topology, transfer, receive, destination_tiles, items);
  if (!route)
    return std::unexpected(route.error());
  // The routed exchange is moved into the plan, but route->partner is still read below, so the
  // route itself stays usable.
  auto plan = vexa_exchange::MulticastPlan::prepare(std::move(route->exchange));
  if (!plan)
    return std::unexpected(ExchangeLoweringError(plan.error()));
  auto relative = empty.transfer_timing_at(transfer.source, destination_tiles, *plan, 0, items);
  if (!relative)
    return std::unexpected(ExchangeLoweringError(relative.error()));

  // The partner appears only when routing names one for a paired sender; it is the one tile
  // besides source and receivers.
  std::vector<std::uint16_t> reserved;
  if (route->partner)
    reserved.push_back(*route->partner);
  // Every tile the transfer touches, source first, then partner, then receivers, e.g. source 3,
  // partner 7, destinations 1 and 5 give 3, 7, 1, 5.
  std::vector<std::uint16_t> tiles{transfer.source};
  tiles.insert(tiles.end(), reserved.begin(), reserved.end());
  tiles.insert(tiles.end(), destination_tiles.begin(), destination_tiles.end());
  return TransferProfile{*std::move(plan), std::move(destination_tiles), std::move(reserved),
                         std::move(tiles), *std::move(relative),         items};
}

} // namespace

// The later of the send end and every payload end, e.g. send_end 10 with payload ends 12 and 9
// gives 12; with no payload ends it is send_end.
std::uint32_t TransferProfile::relative_finish() const {
  std::uint32_t finish = relative.send_end;
  for (const std::uint32_t end : relative.payload_ends)
    finish = std::max(finish, end);
  return finish;
}

// Profiles come out in input order, so profile i belongs to transfers[i]; the first transfer that
// fails discards all earlier profiles and returns its error.
LoweringResult<std::vector<TransferProfile>>
profile_transfers(const vexa_exchange::Topology &topology,
                  std::span<const PendingTransfer> transfers, const ReceiveConfiguration &receive,
                  std::uint16_t tile_count) {
  // One empty builder serves every transfer, since profile_of only reads it and never places
  // anything on it.
  const auto empty = vexa_exchange::PhaseProgramBuilder::create(tile_count);
  std::vector<TransferProfile> profiles;
  profiles.reserve(transfers.size());
  for (const PendingTransfer &transfer : transfers) {
    auto profile = profile_of(topology, empty, transfer, receive);
    if (!profile)
      return std::unexpected(profile.error());
    profiles.push_back(*std::move(profile));
  }
  return profiles;
}

} // namespace vexa_codegen::exchange
