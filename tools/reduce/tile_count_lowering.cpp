/*
 * Lowers a snapshot's tile count as far as the judge still finds it interesting. It first tries
 * exactly the count the transfers name. Only if that is uninteresting does it bisect between that
 * count (uninteresting) and the present count (interesting). `current` is replaced only by a
 * candidate the judge accepted.
 */
#include "tools/reduce/tile_count_lowering.hpp"

#include <algorithm>

#include "tools/reduce/least_value_search.hpp"

namespace replaykit_reduce {

using vexa_codegen::exchange::ExchangeScheduleSnapshot;

std::uint32_t tiles_named(const ExchangeScheduleSnapshot &snapshot) {
  std::uint32_t highest = 0;
  for (const auto &problem : snapshot.phases)
    for (const auto &transfer : problem.transfers) {
      highest = std::max<std::uint32_t>(highest, transfer.source);
      for (const auto &destination : transfer.destinations)
        highest = std::max<std::uint32_t>(highest, destination.tile);
    }
  // With no transfers, `highest` stays 0 and the result is 1.
  return highest + 1;
}

std::expected<bool, replaykit::ContextError> lower_tile_count(ExchangeScheduleSnapshot &current,
                                                              OrderedJudge &judge) {
  const std::uint32_t named = tiles_named(current);
  // At or below the named count, there is no lower count to try.
  if (named >= current.tile_count)
    return false;
  const auto with_tiles = [&](std::uint32_t tiles) {
    ExchangeScheduleSnapshot candidate = current;
    // Every value tried here lies between the named count and the present `tile_count`, which is
    // itself a 16-bit value.
    candidate.tile_count = static_cast<std::uint16_t>(tiles);
    return candidate;
  };
  auto found = judge.first_interesting(1, [&](std::size_t) { return with_tiles(named); });
  if (!found)
    return std::unexpected(std::move(found.error()));
  if (*found) {
    current = std::move((*found)->snapshot);
    return true;
  }
  auto least = least_interesting_value({.uninteresting = named, .interesting = current.tile_count},
                                       with_tiles, judge);
  if (!least)
    return std::unexpected(std::move(least.error()));
  if (!*least)
    return false;
  current = std::move(**least);
  return true;
}

} // namespace replaykit_reduce
