/*
 * Shrinks transfer payload lengths in two stages over one snapshot. `delta_search` with LeastWords
 * first sets groups of transfers to one item. Each transfer still longer than one item is then
 * bisected on its own. The second stage lists its elements after the first stage finishes, so it
 * sees only transfers the first stage left long. Any error from either stage ends the pass at
 * once.
 */
#include "tools/reduce/words_shrink.hpp"

#include "tools/reduce/delta_search.hpp"
#include "tools/reduce/least_value_search.hpp"
#include "tools/reduce/snapshot_elements.hpp"

namespace replaykit_reduce {
namespace {

using vexa_codegen::exchange::ExchangeScheduleSnapshot;

// Bisects one transfer's length between one item, which the search before
// found uninteresting, and its present length.
std::expected<bool, replaykit::ContextError>
shrink_transfer(ExchangeScheduleSnapshot &current, const ElementPosition &at, OrderedJudge &judge) {
  const auto &transfer = current.phases[at.phase].transfers[at.transfer];
  const std::uint32_t item_words = least_words(transfer.width);
  // Counting in items keeps paired lengths even. For example, Paired64 with 6 words gives 3 items,
  // bisected between 1 and 3, and each candidate gets `count * 2` words.
  const ValueRange items{.uninteresting = 1, .interesting = transfer.words / item_words};
  auto least = least_interesting_value(
      items,
      [&](std::uint32_t count) {
        ExchangeScheduleSnapshot candidate = current;
        candidate.phases[at.phase].transfers[at.transfer].words = count * item_words;
        return candidate;
      },
      judge);
  if (!least)
    return std::unexpected(std::move(least.error()));
  if (!*least)
    return false;
  current = std::move(**least);
  return true;
}

} // namespace

std::expected<bool, replaykit::ContextError> shrink_words(ExchangeScheduleSnapshot &current,
                                                          OrderedJudge &judge) {
  auto progress = delta_search(current, Reduction::LeastWords, judge);
  if (!progress)
    return progress;
  bool shrunk = *progress;
  for (const ElementPosition &at : reducible_elements(current, Reduction::LeastWords)) {
    auto transfer_shrunk = shrink_transfer(current, at, judge);
    if (!transfer_shrunk)
      return transfer_shrunk;
    // `shrunk` stays true once any stage or transfer has changed something.
    shrunk = shrunk || *transfer_shrunk;
  }
  return shrunk;
}

} // namespace replaykit_reduce
