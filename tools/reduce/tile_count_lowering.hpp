// The pass that lowers the snapshot's tile count toward what its transfers
// name: one more than the highest source or destination tile. That count is
// tried first; when the failure needs more tiles (a paired transfer's
// partner, or the tile count itself), the least interesting count between
// the two is bisected.
#pragma once

#include <cstdint>
#include <expected>

#include "bench/context_error.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"
#include "tools/reduce/ordered_judge.hpp"

namespace replaykit_reduce {

// One more than the highest tile any transfer names; 1 when none does.
std::uint32_t tiles_named(const vexa_codegen::exchange::ExchangeScheduleSnapshot &snapshot);

// Lowers `current`'s tile count in place; true when it changed.
std::expected<bool, replaykit::ContextError>
lower_tile_count(vexa_codegen::exchange::ExchangeScheduleSnapshot &current, OrderedJudge &judge);

} // namespace replaykit_reduce
