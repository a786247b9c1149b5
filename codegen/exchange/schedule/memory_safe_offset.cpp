// The hazard-free offset search. Every pass asks the builder for its earliest
// offset from the current minimum, checks the histories at that offset, and
// either commits (the builder returned the minimum and nothing conflicts) or
// raises the minimum and asks again, so a commit is always confirmed by a full
// pass at exactly the offset committed.
#include "codegen/exchange/schedule/memory_safe_offset.hpp"

#include <algorithm>

#include "runtime/checked.hpp"

namespace vexa_codegen::exchange::hazards {
namespace {

// The cycles from `start` to a conflict's end, 0 when it ends earlier.
std::uint32_t delay_until(std::uint32_t conflict_end, std::uint32_t start) {
  return conflict_end > start ? conflict_end - start : 0;
}

// The transfer as the builder places it.
vexa_exchange::RoutedTransfer routed(const HazardFreeRequest &request) {
  return {.sender = request.transfer.source,
          .reserved = request.reserved,
          .receivers = request.destinations,
          .plan = request.plan,
          .length = request.items};
}

LoweringResult<std::uint32_t> lowered_offset(vexa_exchange::ExchangeResult<std::uint32_t> offset) {
  if (!offset)
    return std::unexpected(ExchangeLoweringError(offset.error()));
  return *offset;
}

LoweringResult<std::uint32_t>
deferred_builder_offset(const vexa_exchange::PhaseProgramBuilder &builder,
                        const HazardFreeRequest &request, std::uint32_t minimum) {
  return lowered_offset(builder.earliest_transfer_offset_deferred(routed(request), minimum));
}

LoweringResult<std::uint32_t> builder_offset(vexa_exchange::PhaseProgramBuilder &builder,
                                             const HazardFreeRequest &request,
                                             std::uint32_t minimum) {
  if (request.validation == IncrementalValidation::Off)
    return deferred_builder_offset(builder, request, minimum);
  return lowered_offset(builder.earliest_transfer_offset(routed(request), minimum));
}

// The delay the histories demand of a placement with `timing`.
std::uint32_t hazard_delay(std::span<const TileMemorySchedule> tile_memory,
                           const HazardFreeRequest &request,
                           const vexa_exchange::PhaseTransferTiming &timing) {
  const PendingTransfer &transfer = request.transfer;
  const auto source_conflict = tile_memory[transfer.source].writes.conflict_end(
      transfer.source_elements, timing.send_start, timing.send_horizon);

  std::uint32_t delay = 0;
  const std::size_t windows = std::min(transfer.destinations.size(), timing.payload_starts.size());
  for (std::size_t i = 0; i < windows; ++i) {
    const ExchangeScheduleDestination &destination = transfer.destinations[i];
    const DestinationConflict conflict =
        destination_conflict(tile_memory[destination.tile], destination.address, transfer.words,
                             timing.payload_starts[i], timing.receive_horizons[i]);
    if (conflict.found)
      delay = std::max(delay, conflict.delay);
  }
  if (source_conflict)
    delay = std::max(delay, delay_until(*source_conflict, timing.send_start));
  return delay;
}

// The search loop, with `earliest` asking the builder for its earliest
// offset from a minimum; the committing search and the probe differ only
// there.
template <typename Earliest>
LoweringResult<std::uint32_t> hazard_free_offset(const vexa_exchange::PhaseProgramBuilder &builder,
                                                 std::span<const TileMemorySchedule> tile_memory,
                                                 const HazardFreeRequest &request,
                                                 Earliest &&earliest) {
  std::uint32_t minimum = request.ready;
  vexa_exchange::PhaseTransferTiming timing;
  for (;;) {
    const auto offset = earliest(minimum);
    if (!offset)
      return std::unexpected(offset.error());
    if (auto written = builder.transfer_timing_into(routed(request), *offset, timing); !written)
      return std::unexpected(ExchangeLoweringError(written.error()));
    const auto candidate =
        vexa_runtime::checked_add(*offset, hazard_delay(tile_memory, request, timing));
    if (!candidate)
      return std::unexpected(ExchangeLoweringError::overflow());
    if (*candidate == minimum)
      return minimum;
    minimum = *candidate;
  }
}

} // namespace

DestinationConflict destination_conflict(const TileMemorySchedule &tile, std::uint32_t address,
                                         std::uint32_t words, std::uint32_t start,
                                         std::uint32_t end) {
  const auto conflict = tile.reads.conflict_end(MemoryElementWalk(address, words), start, end);
  if (!conflict)
    return {};
  return {true, delay_until(*conflict, start)};
}

LoweringResult<std::uint32_t>
memory_safe_transfer_offset(vexa_exchange::PhaseProgramBuilder &builder,
                            std::span<const TileMemorySchedule> tile_memory,
                            const HazardFreeRequest &request) {
  return hazard_free_offset(builder, tile_memory, request, [&](std::uint32_t minimum) {
    return builder_offset(builder, request, minimum);
  });
}

LoweringResult<std::uint32_t>
probe_memory_safe_transfer_offset(const vexa_exchange::PhaseProgramBuilder &builder,
                                  std::span<const TileMemorySchedule> tile_memory,
                                  const HazardFreeRequest &request) {
  return hazard_free_offset(builder, tile_memory, request, [&](std::uint32_t minimum) {
    return deferred_builder_offset(builder, request, minimum);
  });
}

} // namespace vexa_codegen::exchange::hazards
