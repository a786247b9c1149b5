/*
 * Bisects between the known uninteresting and interesting values, asking the judge about one
 * midpoint at a time and keeping the latest interesting candidate.
 */
#include "tools/reduce/least_value_search.hpp"

namespace replaykit_reduce {

std::expected<std::optional<vexa_codegen::exchange::ExchangeScheduleSnapshot>,
              replaykit::ContextError>
least_interesting_value(ValueRange range, const ValueCandidate &make, OrderedJudge &judge) {
  std::optional<vexa_codegen::exchange::ExchangeScheduleSnapshot> least;
  while (range.interesting - range.uninteresting > 1) {
    // This rounds down: 0 and 8 give 4, and 3 and 5 give 4. The loop ends once the bounds are
    // adjacent.
    const std::uint32_t middle =
        range.uninteresting + (range.interesting - range.uninteresting) / 2;
    auto found = judge.first_interesting(1, [&](std::size_t) { return make(middle); });
    if (!found)
      return std::unexpected(std::move(found.error()));
    if (*found) {
      range.interesting = middle;
      least = std::move((*found)->snapshot);
    } else {
      range.uninteresting = middle;
    }
  }
  return least;
}

} // namespace replaykit_reduce
