// Marking the incumbent's critical chain and its neighborhood.
#include "codegen/exchange/improve/order/critical_chain.hpp"

#include <algorithm>

#include "codegen/exchange/improve/order/integer_sqrt.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange::order {

// A forward scan finds the last finisher, and >= lets later indices win ties: finishes 10, 20, 20
// pick index 2.
std::vector<bool> critical_marks(std::size_t transfer_count,
                                 std::span<const std::optional<TransferPlacement>> placements) {
  std::vector<bool> critical(transfer_count, false);
  std::optional<std::uint32_t> last;
  for (std::uint32_t t = 0; t < transfer_count; ++t)
    if (placements[t] && (!last || placements[t]->finish >= placements[*last]->finish))
      last = t;
  // The walk stops at a transfer that has no placement, has no predecessor or is already marked,
  // so even a predecessor cycle marks each member once and ends.
  for (std::optional<std::uint32_t> current = last; current;) {
    // Checked before indexing, so a stray predecessor index fails loudly instead of reading past
    // the vectors.
    VEXA_INVARIANT(*current < transfer_count, "binding predecessor in range");
    if (critical[*current])
      break;
    critical[*current] = true;
    const auto &placement = placements[*current];
    current = placement ? placement->binding_predecessor : std::nullopt;
  }
  return critical;
}

std::vector<bool> neighborhood_marks(const SchedulingProblem &problem,
                                     std::span<const std::uint32_t> incumbent,
                                     const std::vector<bool> &critical) {
  // Each tile gets the transfers that use it in incumbent order; a transfer appears once on every
  // tile it uses as source, partner or destination.
  std::vector<std::vector<std::uint32_t>> tile_sequences(problem.tile_count);
  for (const std::uint32_t t : incumbent) {
    const PendingTransfer &pending = problem.transfers[t];
    tile_sequences[pending.source].push_back(t);
    if (pending.partner)
      tile_sequences[*pending.partner].push_back(t);
    for (const ExchangeScheduleDestination &destination : pending.destinations)
      tile_sequences[destination.tile].push_back(t);
  }
  std::vector<bool> marks = critical;
  for (const std::vector<std::uint32_t> &sequence : tile_sequences) {
    const std::size_t k = sequence.size();
    // The window half-width is isqrt(k): nine entries give three places either side.
    const std::size_t w = integer_sqrt(k);
    // Positions below `covered` are marked already; overlapping windows are
    // walked once, so a tile costs O(k).
    std::size_t covered = 0;
    for (std::size_t i = 0; i < k; ++i) {
      // Only transfers on the chain open windows; transfers that were merely widened into the
      // neighbourhood open none.
      if (!critical[sequence[i]])
        continue;
      const std::size_t last = std::min(k - 1, i + w);
      // With k = 9, w = 3 and critical positions 1 and 3, the first window marks 0 to 4 and sets
      // covered to 5, so the second walks only 5 and 6.
      for (std::size_t j = std::max(covered, i >= w ? i - w : 0); j <= last; ++j)
        marks[sequence[j]] = true;
      covered = std::max(covered, last + 1);
    }
  }
  return marks;
}

} // namespace vexa_codegen::exchange::order
