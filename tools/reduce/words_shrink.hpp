// The pass that shrinks payloads: first a delta-debugging search that sets
// chunks of transfers to the least length their width allows (one item),
// then, for each transfer that must stay longer, a bisection for the
// shortest length that stays interesting. Lengths are counted in items, so a
// paired transfer keeps an even word count.
#pragma once

#include <expected>

#include "bench/context_error.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"
#include "tools/reduce/ordered_judge.hpp"

namespace replaykit_reduce {

// Shrinks `current` in place; true when any length changed.
std::expected<bool, replaykit::ContextError>
shrink_words(vexa_codegen::exchange::ExchangeScheduleSnapshot &current, OrderedJudge &judge);

} // namespace replaykit_reduce
