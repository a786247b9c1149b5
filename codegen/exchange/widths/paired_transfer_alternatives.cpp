// Building a transfer's paired alternative: check the widths and alignments,
// find the sender's partner, group the receivers into partner pairs, and ask
// the fabric whether the paired rows can be built at all.
#include "codegen/exchange/widths/paired_transfer_alternatives.hpp"

#include <algorithm>
#include <map>

namespace vexa_codegen::exchange {
namespace {

using vexa_exchange::Topology;

// Physical ids of partner tiles differ only in this bit.
constexpr std::uint16_t partner_bit = 0x2;

bool aligned_to_pair(std::uint32_t address) { return address % 8 == 0; }

// A transfer that cannot be paired whatever its tiles: already paired, an odd
// or too short word count, or a source address not 8-byte aligned.
bool width_admits_pairing(const PendingTransfer &transfer) {
  return transfer.width == ExchangeItemWidth::Word32 && transfer.words >= 2 &&
         transfer.words % 2 == 0 &&
         std::all_of(transfer.source_addresses.begin(), transfer.source_addresses.end(),
                     aligned_to_pair);
}

// The destinations reordered as partner pairs, pairs in ascending order of
// their shared physical key, or nothing when some receiver lacks its partner
// among the destinations or an address is not 8-byte aligned.
LoweringResult<std::optional<std::vector<ExchangeScheduleDestination>>>
paired_destinations(const PendingTransfer &transfer, const Topology &topology) {
  std::map<std::uint16_t, std::vector<ExchangeScheduleDestination>> by_key;
  for (const auto &destination : transfer.destinations) {
    auto physical = topology.physical(destination.tile);
    if (!physical)
      return std::unexpected(physical.error());
    by_key[static_cast<std::uint16_t>(*physical & ~partner_bit)].push_back(destination);
  }
  std::vector<ExchangeScheduleDestination> paired;
  paired.reserve(transfer.destinations.size());
  for (const auto &[key, pair] : by_key) {
    if (pair.size() != 2)
      return std::nullopt;
    auto partner = topology.paired_logical(pair[0].tile);
    if (!partner || *partner != pair[1].tile || !aligned_to_pair(pair[0].address) ||
        !aligned_to_pair(pair[1].address))
      return std::nullopt;
    paired.insert(paired.end(), pair.begin(), pair.end());
  }
  return paired;
}

LoweringResult<std::optional<PendingTransfer>> paired_alternative(const PendingTransfer &transfer,
                                                                  const Topology &topology,
                                                                  std::uint16_t tile_count) {
  if (!width_admits_pairing(transfer))
    return std::nullopt;
  auto partner = topology.paired_logical(transfer.source);
  if (!partner) {
    // A sender of the phase whose partner lies outside it (the last tile of
    // an odd tile count) simply cannot send paired; only a sender outside
    // the topology is an error.
    if (!topology.contains(transfer.source))
      return std::unexpected(partner.error());
    return std::nullopt;
  }
  if (*partner >= tile_count)
    return std::nullopt;
  auto destinations = paired_destinations(transfer, topology);
  if (!destinations)
    return std::unexpected(std::move(destinations.error()));
  if (!*destinations)
    return std::nullopt;

  std::vector<std::uint16_t> receivers;
  receivers.reserve((*destinations)->size());
  for (const auto &destination : **destinations)
    receivers.push_back(destination.tile);
  // Only whether the fabric can build the rows matters here; the placement
  // builds them again.
  if (!topology.paired_multicast(transfer.source, receivers, transfer.words / 2))
    return std::nullopt;

  PendingTransfer alternative = transfer;
  alternative.width = ExchangeItemWidth::Paired64;
  alternative.partner = *partner;
  alternative.destinations = std::move(**destinations);
  return alternative;
}

} // namespace

LoweringResult<std::vector<std::optional<PendingTransfer>>>
paired_transfer_alternatives(std::span<const PendingTransfer> transfers, const Topology &topology,
                             std::uint16_t tile_count) {
  std::vector<std::optional<PendingTransfer>> alternatives;
  alternatives.reserve(transfers.size());
  for (const auto &transfer : transfers) {
    auto alternative = paired_alternative(transfer, topology, tile_count);
    if (!alternative)
      return std::unexpected(std::move(alternative.error()));
    alternatives.push_back(std::move(*alternative));
  }
  return alternatives;
}

} // namespace vexa_codegen::exchange
