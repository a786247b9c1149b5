// Cycle counts stay far below 2^62 (32-bit relative timings, and earliest
// offsets that sum at most one 32-bit finish per transfer), so signed 64-bit
// differences neither wrap nor saturate.
#include "codegen/exchange/bounds/separation_profile.hpp"

#include <algorithm>

#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {
namespace {

// Values below 2^62 turn into signed values whose pairwise differences also fit in 64 bits.
std::int64_t cycles(std::uint64_t value) {
  VEXA_INVARIANT(value < (std::uint64_t{1} << 62), "cycle counts fit signed differences");
  return static_cast<std::int64_t>(value);
}

// Rebases each timing to the first sent item. For example, with send_start 3, payload start 8 and
// horizon 20, the latency is 5, rest is 17, and head is the earliest offset plus 3.
SeparationProfile profile_of(const PendingTransfer &transfer, const TransferProfile &profile,
                             std::uint64_t earliest) {
  const vexa_exchange::PhaseTransferTiming &timing = profile.relative;
  const std::int64_t first_item = timing.send_start;
  SeparationProfile separation{.head = cycles(earliest) + first_item,
                               .items = profile.items,
                               .rest = std::int64_t{timing.horizon} - first_item,
                               .read_hold = std::int64_t{timing.send_horizon} - first_item,
                               .source = transfer.source,
                               .source_elements = transfer.source_elements,
                               .receives = {}};
  separation.receives.reserve(transfer.destinations.size());
  // Index i pairs each destination with payload_starts[i] and receive_horizons[i], so this loop
  // runs before any reordering.
  for (std::size_t i = 0; i < transfer.destinations.size(); ++i) {
    const ExchangeScheduleDestination &destination = transfer.destinations[i];
    separation.receives.push_back(
        {.tile = destination.tile,
         .latency = std::int64_t{timing.payload_starts[i]} - first_item,
         .window_end = std::int64_t{timing.receive_horizons[i]} - first_item,
         .elements = hazards::span_memory_elements(destination.address, transfer.words)});
  }
  // Sorting after the loop keeps that index pairing while the profile is built. receive_on's
  // binary search needs tiles in ascending order.
  std::ranges::sort(separation.receives, {}, &ReceiveSide::tile);
  return separation;
}

} // namespace

const ReceiveSide *SeparationProfile::receive_on(std::uint16_t tile) const {
  // lower_bound finds the first receive whose tile is not below the given one; a mismatch means
  // the transfer has no receive on that tile.
  const auto found = std::ranges::lower_bound(receives, tile, {}, &ReceiveSide::tile);
  return found != receives.end() && found->tile == tile ? &*found : nullptr;
}

std::vector<SeparationProfile> separation_profiles(const SchedulingProblem &problem,
                                                   std::span<const TransferProfile> profiles,
                                                   std::span<const std::uint64_t> earliest) {
  // earliest is indexed by t as well but is not checked here; it must hold at least one offset per
  // transfer.
  VEXA_INVARIANT(profiles.size() == problem.transfers.size(), "one profile per transfer");
  std::vector<SeparationProfile> separations;
  separations.reserve(profiles.size());
  for (std::size_t t = 0; t < profiles.size(); ++t)
    separations.push_back(profile_of(problem.transfers[t], profiles[t], earliest[t]));
  return separations;
}

} // namespace vexa_codegen::exchange
