// The offset search that keeps a placement free of memory hazards: the
// earliest offset the phase program builder accepts at which the transfer's
// sends read no element that a receive is writing on its source tile, and its
// receives write no element that a send is reading on their tiles. A conflict
// delays the candidate by exactly the overlap and the builder is asked again,
// until one full pass accepts the offset it last asked for.
#pragma once

#include <cstdint>
#include <span>

#include "codegen/exchange/hazards/memory_history.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/schedule/incremental_validation.hpp"
#include "exchange/builder/phase_program_builder.hpp"

namespace vexa_codegen::exchange::hazards {

// One transfer's placement request, its route already prepared.
struct HazardFreeRequest {
  const PendingTransfer &transfer;
  const vexa_exchange::MulticastPlan &plan;
  std::span<const std::uint16_t> reserved;     // the paired partner, if any
  std::span<const std::uint16_t> destinations; // destination tiles, in order
  std::uint32_t items = 0;
  std::uint32_t ready = 0; // the latest finish among the transfer's predecessors
  // Proves every candidate encodable (and stages it) when on.
  IncrementalValidation validation = IncrementalValidation::Off;
};

// Whether a receive writing [address, address + 4 * words) into `tile` over
// [start, end) would meet one of the tile's sends, and by how many cycles
// the receive must move later to clear it (0 when the conflict ends before
// `start`).
struct DestinationConflict {
  bool found = false;
  std::uint32_t delay = 0;
};
DestinationConflict destination_conflict(const TileMemorySchedule &tile, std::uint32_t address,
                                         std::uint32_t words, std::uint32_t start,
                                         std::uint32_t end);

// The offset at which the transfer is committed. Builder errors are returned
// as `Exchange`; a delayed candidate past 32 bits fails with `Overflow`.
LoweringResult<std::uint32_t>
memory_safe_transfer_offset(vexa_exchange::PhaseProgramBuilder &builder,
                            std::span<const TileMemorySchedule> tile_memory,
                            const HazardFreeRequest &request);

// The offset `memory_safe_transfer_offset` would commit the transfer at with
// incremental validation off, asked of the schedule as it stands; changes
// nothing (the request's validation is not read). Order searches use it
// to compare candidates before committing one.
LoweringResult<std::uint32_t>
probe_memory_safe_transfer_offset(const vexa_exchange::PhaseProgramBuilder &builder,
                                  std::span<const TileMemorySchedule> tile_memory,
                                  const HazardFreeRequest &request);

} // namespace vexa_codegen::exchange::hazards
