// Choosing a repair group's entry for the repair queue.
#include "codegen/exchange/order/repair_group.hpp"

namespace vexa_codegen::exchange::order {

namespace {

RepairReady mode_record(std::uint32_t transfer, const RepairState &state, bool local) {
  RepairReady record = repair_ready(transfer, state);
  if (!local)
    record.strict_bucket = 0;
  return record;
}

} // namespace

std::optional<RepairReady> RepairGroup::best(const RepairState &state, bool local) const {
  if (ready.empty())
    return std::nullopt;
  const std::uint32_t preferred = ready.rbegin()->transfer;
  RepairReady best = mode_record(preferred, state, local);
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
      if (!ready.contains(static_ready_key(candidate, state)))
        continue;
      const RepairReady record = mode_record(candidate, state, local);
      if (!(record < best))
        best = record;
    }
  }
  return best;
}

} // namespace vexa_codegen::exchange::order
