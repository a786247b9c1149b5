// Profiles route each transfer once with the route `append` uses and read the
// relative timing off a builder that has placed nothing.
#include "codegen/exchange/schedule/transfer_profile.hpp"

#include <algorithm>

#include "codegen/exchange/schedule/transfer_route.hpp"
#include "exchange/builder/phase_program_builder.hpp"

namespace vexa_codegen::exchange {
namespace {

// Builds one transfer's profile: it prepares the route with the same routing used for placement,
// reads the timing at offset 0 off the empty builder, and gathers the tiles the placement touches.
// A routing error is passed on unchanged, while a timing error is wrapped as an exchange lowering
// error.
LoweringResult<TransferProfile> profile_of(const vexa_exchange::Topology &topology,
                                           const vexa_exchange::PhaseProgramBuilder &empty,
                                           const PendingTransfer &transfer,
                                           const ReceiveConfiguration &receive) {
  // Read once, so the routing, the timing and the stored profile all use the same item count.
  const std::uint32_t items = transfer.items();
  auto prepared = prepare_transfer(topology, transfer, receive, items);
  if (!prepared)
    return std::unexpected(prepared.error());
  auto relative = empty.transfer_timing_at({.sender = transfer.source,
                                            .receivers = prepared->destination_tiles,
                                            .plan = prepared->plan,
                                            .length = items},
                                           0);
  if (!relative)
    return std::unexpected(ExchangeLoweringError(relative.error()));

  // The source comes first, then the partner, then the destinations, which is the order the header
  // gives for `tiles`; nothing here removes a repeated tile.
  std::vector<std::uint16_t> tiles{transfer.source};
  tiles.insert(tiles.end(), prepared->reserved.begin(), prepared->reserved.end());
  tiles.insert(tiles.end(), prepared->destination_tiles.begin(), prepared->destination_tiles.end());
  // The moves out of `prepared` happen only after `tiles` has copied the reserved and destination
  // lists.
  return TransferProfile{std::move(prepared->plan),     std::move(prepared->destination_tiles),
                         std::move(prepared->reserved), std::move(tiles),
                         *std::move(relative),          items};
}

} // namespace

// Starts from the send end and raises it to any later payload end. For example, a send end of 40
// with payload ends of 35 and 52 gives 52, and with no receive windows the result is the send end.
std::uint32_t TransferProfile::relative_finish() const {
  std::uint32_t finish = relative.send_end;
  for (const std::uint32_t end : relative.payload_ends)
    finish = std::max(finish, end);
  return finish;
}

LoweringResult<std::vector<TransferProfile>>
profile_transfers(const vexa_exchange::Topology &topology,
                  std::span<const PendingTransfer> transfers, const ReceiveConfiguration &receive,
                  std::uint16_t tile_count) {
  // One builder with nothing placed serves every transfer, because `profile_of` only reads timing
  // from it.
  const auto empty = vexa_exchange::PhaseProgramBuilder::create(tile_count);
  std::vector<TransferProfile> profiles;
  profiles.reserve(transfers.size());
  for (const PendingTransfer &transfer : transfers) {
    auto profile = profile_of(topology, empty, transfer, receive);
    // Stops at the first failing transfer, so the caller never gets a partial list.
    if (!profile)
      return std::unexpected(profile.error());
    profiles.push_back(*std::move(profile));
  }
  return profiles;
}

} // namespace vexa_codegen::exchange
