// The check that a reduced snapshot is 1-minimal for the passes that take
// elements away: taking any one remaining phase, transfer, destination or
// later source address away on its own makes it uninteresting. The passes
// end in that state when the test gives the same answer every time it is
// asked; the check asks again, so a result is only called 1-minimal when it
// was seen to be.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>

#include "bench/context_error.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"
#include "tools/reduce/ordered_judge.hpp"

namespace replaykit_reduce {

// How many single removals of each kind the check tried.
struct SingleRemovals {
  std::size_t phases = 0;
  std::size_t transfers = 0;
  std::size_t destinations = 0;
  std::size_t later_source_addresses = 0;
};

struct MinimalityVerdict {
  // The first single removal, in the order phases, transfers, destinations,
  // later source addresses, that stayed interesting; none when the snapshot
  // is 1-minimal.
  std::optional<vexa_codegen::exchange::ExchangeScheduleSnapshot> interesting_removal;
  SingleRemovals tried;
};

std::expected<MinimalityVerdict, replaykit::ContextError>
check_one_minimal(const vexa_codegen::exchange::ExchangeScheduleSnapshot &snapshot,
                  OrderedJudge &judge);

} // namespace replaykit_reduce
