// Bisection for the passes that shrink a number rather than take elements
// away (a transfer's payload length, the snapshot's tile count): between a
// value known to be uninteresting and a larger one known to be interesting,
// find the least interesting value, as if every value from some point up
// were interesting. Where that does not hold the search still ends on an
// interesting value, just not necessarily the least one.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "bench/context_error.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"
#include "tools/reduce/ordered_judge.hpp"

namespace replaykit_reduce {

struct ValueRange {
  std::uint32_t uninteresting = 0;
  // Above `uninteresting`.
  std::uint32_t interesting = 0;
};

// The candidate that carries a value.
using ValueCandidate =
    std::function<vexa_codegen::exchange::ExchangeScheduleSnapshot(std::uint32_t value)>;

// The candidate of the least interesting value found below
// `range.interesting`, or none when no smaller value is interesting.
std::expected<std::optional<vexa_codegen::exchange::ExchangeScheduleSnapshot>,
              replaykit::ContextError>
least_interesting_value(ValueRange range, const ValueCandidate &make, OrderedJudge &judge);

} // namespace replaykit_reduce
