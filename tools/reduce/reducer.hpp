// The reduction: the passes in turn — drop phases, drop transfers, drop
// destinations, drop later source addresses, shrink payloads, lower the tile
// count — repeated until a whole round changes nothing, then the check that
// the result is 1-minimal. Should the check find a removal that stays
// interesting (a test that answers differently when asked again), that
// removal is kept and the rounds go on, so the result is always one the
// check passed.
#pragma once

#include <expected>

#include "bench/context_error.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"
#include "tools/reduce/minimality_check.hpp"
#include "tools/reduce/ordered_judge.hpp"

namespace replaykit_reduce {

struct ReducedSnapshot {
  vexa_codegen::exchange::ExchangeScheduleSnapshot snapshot;
  // The single removals the final check tried, none of which stayed
  // interesting.
  SingleRemovals checked;
};

// Reduces an interesting snapshot.
std::expected<ReducedSnapshot, replaykit::ContextError>
reduce(vexa_codegen::exchange::ExchangeScheduleSnapshot original, OrderedJudge &judge);

} // namespace replaykit_reduce
