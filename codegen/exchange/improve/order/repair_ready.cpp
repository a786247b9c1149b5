// Ready priorities of the repair search, computed from the simulated tile
// state.
#include "codegen/exchange/improve/order/repair_ready.hpp"

#include <algorithm>

namespace vexa_codegen::exchange::order {

// The ready cycle is the latest free cycle over the source's and partner's send sides and each
// destination's receive side. Endpoint work sums remaining work over the same tiles. In the test,
// max(10, 40, 20, 30) = 40.
RepairReady repair_ready(std::uint32_t transfer, const RepairState &state) {
  const PendingTransfer &pending = state.transfers[transfer];
  std::uint32_t ready_cycle = state.send_free[pending.source];
  std::uint64_t endpoint_work = state.remaining_work[pending.source];
  if (pending.partner) {
    ready_cycle = std::max(ready_cycle, state.send_free[*pending.partner]);
    endpoint_work += state.remaining_work[*pending.partner];
  }
  for (const ExchangeScheduleDestination &destination : pending.destinations) {
    ready_cycle = std::max(ready_cycle, state.receive_free[destination.tile]);
    endpoint_work += state.remaining_work[destination.tile];
  }
  // Starts from the static key so the two share bucket, position and index. strict_bucket stays
  // equal to bucket.
  RepairReady record = static_ready_key(transfer, state);
  record.ready_cycle = ready_cycle;
  record.continued_destinations = continued_destinations(transfer, state);
  record.endpoint_work = endpoint_work;
  return record;
}

// A tile with no continuation never counts, since an empty optional compares unequal to any
// address.
std::uint64_t continued_destinations(std::uint32_t transfer, const RepairState &state) {
  std::uint64_t continued = 0;
  for (const ExchangeScheduleDestination &destination : state.transfers[transfer].destinations)
    if (state.receive_continuation[destination.tile] == destination.address)
      ++continued;
  return continued;
}

// With position 3 and width 2, the bucket is 1. The width must be nonzero for the division. The
// dynamic fields stay 0, so ready-set keys do not change as the state evolves.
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
