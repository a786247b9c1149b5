// Predecessors have lower indices, so one pass in index order sees every
// predecessor's earliest offset before it is needed.
#include "codegen/exchange/bounds/earliest_offsets.hpp"

#include <algorithm>

#include "runtime/checked.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {

std::vector<std::uint64_t> earliest_offsets(const SchedulingProblem &problem,
                                            std::span<const TransferProfile> profiles) {
  std::vector<std::uint64_t> start(profiles.size(), 0);
  for (std::size_t t = 0; t < profiles.size(); ++t)
    for (const std::uint32_t p : problem.predecessors[t]) {
      VEXA_INVARIANT(p < t, "dependencies run forward");
      start[t] = std::max(start[t], vexa_runtime::saturating_add<std::uint64_t>(
                                        start[p], profiles[p].relative_finish()));
    }
  return start;
}

} // namespace vexa_codegen::exchange
