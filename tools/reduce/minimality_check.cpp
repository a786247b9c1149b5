/*
 * Tries each single removal of four element kinds on the snapshot, one kind after another, and
 * stops at the first removal the judge finds interesting.
 */
#include "tools/reduce/minimality_check.hpp"

#include <array>
#include <utility>
#include <vector>

#include "tools/reduce/snapshot_elements.hpp"

namespace replaykit_reduce {

using vexa_codegen::exchange::ExchangeScheduleSnapshot;

std::expected<MinimalityVerdict, replaykit::ContextError>
check_one_minimal(const ExchangeScheduleSnapshot &snapshot, OrderedJudge &judge) {
  MinimalityVerdict verdict;
  // Each kind carries a pointer into verdict.tried, so the loop records its count where the
  // verdict reports it.
  const std::array<std::pair<Reduction, std::size_t *>, 4> kinds{{
      {Reduction::DropPhases, &verdict.tried.phases},
      {Reduction::DropTransfers, &verdict.tried.transfers},
      {Reduction::DropDestinations, &verdict.tried.destinations},
      {Reduction::DropLaterSourceAddresses, &verdict.tried.later_source_addresses},
  }};
  for (const auto &[reduction, tried] : kinds) {
    const std::vector<ElementPosition> elements = reducible_elements(snapshot, reduction);
    *tried = elements.size();
    auto found = judge.first_interesting(elements.size(), [&](std::size_t i) {
      // Only element i is marked, so each candidate removes one element from the unchanged
      // snapshot.
      std::vector<bool> chosen(elements.size(), false);
      chosen[i] = true;
      return apply_reduction(snapshot, reduction, elements, chosen);
    });
    if (!found)
      return std::unexpected(std::move(found.error()));
    if (*found) {
      verdict.interesting_removal = std::move((*found)->snapshot);
      // Kinds after the one found are never tried, so their counts stay zero.
      return verdict;
    }
  }
  return verdict;
}

} // namespace replaykit_reduce
