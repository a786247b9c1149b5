// Choosing a repair group's entry for the repair queue.
#include "codegen/exchange/improve/order/repair_group.hpp"

namespace vexa_codegen::exchange::order {

std::optional<RepairReady> RepairGroup::best(const RepairState &state, RepairScope scope) const {
  if (ready.empty())
    return std::nullopt;
  const std::uint32_t preferred = ready.rbegin()->transfer;
  RepairReady best = repair_ready(preferred, state);
  if (scope == RepairScope::Broader)
    best.strict_bucket = 0;
  // A candidate must be ready and differ from the preferred member, so a
  // group whose only ready member is the preferred one has none. Most groups
  // of a whole-board phase hold a single transfer, and the walk over a wide
  // multicast's destinations would only find that out the long way.
  if (ready.size() == 1)
    return best;
  // Every member occupies the same endpoint tiles, so a candidate's ready
  // cycle and endpoint work are the preferred member's; only its static key
  // and its continued destinations differ. The current best itself, often
  // listed under several of the preferred member's destinations, would only
  // tie with its own record and is passed over.
  const RepairReady shared = best;
  // Candidates come only from the preferred member's destinations and bucket:
  // a member whose block lands exactly where a destination tile's last
  // receive ended keeps that tile's address stream contiguous.
  for (const ExchangeScheduleDestination &destination : state.transfers[preferred].destinations) {
    const std::optional<std::uint32_t> continuation = state.receive_continuation[destination.tile];
    if (!continuation)
      continue;
    const auto listed = by_destination.find({destination.tile, *continuation});
    if (listed == by_destination.end())
      continue;
    for (const std::uint32_t candidate : listed->second) {
      if (state.position[candidate] / state.bucket_width != best.bucket)
        continue;
      if (candidate == best.transfer)
        continue;
      RepairReady record = static_ready_key(candidate, state);
      if (!ready.contains(record))
        continue;
      if (scope == RepairScope::Broader)
        record.strict_bucket = 0;
      record.ready_cycle = shared.ready_cycle;
      record.endpoint_work = shared.endpoint_work;
      record.continued_destinations = continued_destinations(candidate, state);
      if (!(record < best))
        best = record;
    }
  }
  return best;
}

} // namespace vexa_codegen::exchange::order
