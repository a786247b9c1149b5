/*
 * Runs the reduction as repeated rounds of a fixed list of passes over one working snapshot; each
 * pass asks the shared OrderedJudge about its candidates and reports whether it changed the
 * snapshot. When a whole round changes nothing, check_one_minimal tries every single removal. A
 * removal that stays interesting becomes the current snapshot and the rounds resume; otherwise the
 * snapshot is returned with the counts the check tried. An error from the judge or any pass ends
 * the reduction at once and is passed up unchanged.
 */
#include "tools/reduce/reducer.hpp"

#include <array>

#include "tools/reduce/delta_search.hpp"
#include "tools/reduce/snapshot_elements.hpp"
#include "tools/reduce/tile_count_lowering.hpp"
#include "tools/reduce/words_shrink.hpp"

namespace replaykit_reduce {
namespace {

using vexa_codegen::exchange::ExchangeScheduleSnapshot;

using Pass = std::expected<bool, replaykit::ContextError> (*)(ExchangeScheduleSnapshot &,
                                                              OrderedJudge &);

// Fixes the reduction kind at compile time, so each drop pass has the plain Pass signature and can
// sit in the passes array as a function pointer.
template <Reduction reduction>
std::expected<bool, replaykit::ContextError> drop(ExchangeScheduleSnapshot &current,
                                                  OrderedJudge &judge) {
  return delta_search(current, reduction, judge);
}

// Larger elements first: a dropped phase takes its transfers with it, a
// dropped transfer its destinations and addresses, and every later pass has
// less to try.
constexpr std::array<Pass, 6> passes{
    drop<Reduction::DropPhases>,
    drop<Reduction::DropTransfers>,
    drop<Reduction::DropDestinations>,
    drop<Reduction::DropLaterSourceAddresses>,
    shrink_words,
    lower_tile_count,
};

// One round of every pass; true when any changed the snapshot.
std::expected<bool, replaykit::ContextError> round(ExchangeScheduleSnapshot &current,
                                                   OrderedJudge &judge) {
  // Progress is OR-ed in rather than returned early, so every pass still runs in a round where an
  // earlier one already changed the snapshot; only an error skips the passes after it.
  bool progress = false;
  for (const Pass pass : passes) {
    auto changed = pass(current, judge);
    if (!changed)
      return changed;
    progress = progress || *changed;
  }
  return progress;
}

} // namespace

std::expected<ReducedSnapshot, replaykit::ContextError> reduce(ExchangeScheduleSnapshot original,
                                                               OrderedJudge &judge) {
  ExchangeScheduleSnapshot current = std::move(original);
  // Each iteration that goes round again has changed the snapshot, either in a round or by the
  // check's interesting removal. The loop ends only on an error or once a round changes nothing
  // and the check finds no interesting removal.
  for (;;) {
    auto progress = round(current, judge);
    if (!progress)
      return std::unexpected(std::move(progress.error()));
    if (*progress)
      continue;
    auto verdict = check_one_minimal(current, judge);
    if (!verdict)
      return std::unexpected(std::move(verdict.error()));
    if (!verdict->interesting_removal)
      return ReducedSnapshot{.snapshot = std::move(current), .checked = verdict->tried};
    current = std::move(*verdict->interesting_removal);
  }
}

} // namespace replaykit_reduce
