// One delta-debugging search over the elements of one kind: take away (or
// shrink) chunks of the elements not yet taken, half of them at first, then
// ever smaller chunks down to single elements, keeping every candidate that
// stays interesting. Within one chunk size the chunks are tried front to
// back; after a chunk is taken the search goes on with the chunk that now
// stands in its place.
#pragma once

#include <expected>

#include "bench/context_error.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"
#include "tools/reduce/ordered_judge.hpp"
#include "tools/reduce/snapshot_elements.hpp"

namespace replaykit_reduce {

// Reduces `current` in place; true when any candidate was kept.
std::expected<bool, replaykit::ContextError>
delta_search(vexa_codegen::exchange::ExchangeScheduleSnapshot &current, Reduction reduction,
             OrderedJudge &judge);

} // namespace replaykit_reduce
