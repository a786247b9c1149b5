// Ready priorities of the repair search: their total order and their
// computation from the simulated tile state.
#include "codegen/exchange/order/repair_ready.hpp"

#include <algorithm>

namespace vexa_codegen::exchange::order {

// The greater record is the preferred one, so the last entry of a sorted set is the best. Local
// mode keeps strict_bucket equal to the bucket. Broader mode zeroes strict_bucket in RepairGroup's
// mode_record, so ready cycle decides first. For example, with strict buckets 0 and 1, the
// bucket-0 record wins whatever its ready cycle.
std::strong_ordering operator<=>(const RepairReady &a, const RepairReady &b) {
  // Fields where smaller is preferred compare reversed, so that the greater
  // record is always the preferred one.
  if (const auto c = b.strict_bucket <=> a.strict_bucket; c != 0)
    return c;
  if (const auto c = b.ready_cycle <=> a.ready_cycle; c != 0)
    return c;
  if (const auto c = b.bucket <=> a.bucket; c != 0)
    return c;
  // More continued destinations, neighborhood membership and more endpoint work are preferred, so
  // these compare unreversed.
  if (const auto c = a.continued_destinations <=> b.continued_destinations; c != 0)
    return c;
  if (const auto c = a.in_neighborhood <=> b.in_neighborhood; c != 0)
    return c;
  if (const auto c = a.endpoint_work <=> b.endpoint_work; c != 0)
    return c;
  if (const auto c = b.position <=> a.position; c != 0)
    return c;
  // The transfer index comes last, so two distinct transfers never tie.
  return b.transfer <=> a.transfer;
}

// The ready cycle is the latest free cycle among the source's send side, the partner's send side
// and each destination's receive side. For example, send_free 5 and receive_free 9 and 3 give 9.
// Endpoint work sums the remaining work of the same tiles.
RepairReady repair_ready(std::uint32_t transfer, const RepairState &state) {
  const PendingTransfer &pending = state.transfers[transfer];
  std::uint32_t ready_cycle = state.send_free[pending.source];
  std::uint64_t endpoint_work = state.remaining_work[pending.source];
  if (pending.partner) {
    ready_cycle = std::max(ready_cycle, state.send_free[*pending.partner]);
    endpoint_work += state.remaining_work[*pending.partner];
  }
  std::uint64_t continued = 0;
  for (const ExchangeScheduleDestination &destination : pending.destinations) {
    ready_cycle = std::max(ready_cycle, state.receive_free[destination.tile]);
    endpoint_work += state.remaining_work[destination.tile];
    // An empty continuation equals no address, so it counts nothing.
    if (state.receive_continuation[destination.tile] == destination.address)
      ++continued;
  }
  RepairReady record = static_ready_key(transfer, state);
  record.ready_cycle = ready_cycle;
  record.continued_destinations = continued;
  record.endpoint_work = endpoint_work;
  return record;
}

// Holds only the position-derived fields and the neighborhood flag, with the state-dependent
// fields zeroed. This lets RepairGroup::best rebuild a member's key to test membership in its
// ready set. Position 5 with bucket_width 2 gives bucket 2.
RepairReady static_ready_key(std::uint32_t transfer, const RepairState &state) {
  const std::uint64_t position = state.position[transfer];
  const std::uint64_t bucket = position / state.bucket_width;
  return RepairReady{.strict_bucket = bucket,
                     .ready_cycle = 0,
                     .bucket = bucket,
                     .continued_destinations = 0,
                     .in_neighborhood = state.in_neighborhood[transfer],
                     .endpoint_work = 0,
                     .position = position,
                     .transfer = transfer};
}

} // namespace vexa_codegen::exchange::order
