// The footprint step. Only `add_phase` is timed: the estimate's cost is what
// the footprintMs figure reports, not the bookkeeping or printing after it.
#include "bench/footprint_step.hpp"

#include <algorithm>

#include "bench/timing.hpp"

namespace replaykit {

// One zero per tile; phase adds to these entries by tile index.
FootprintStep::FootprintStep(std::uint16_t tile_count)
    : estimator_(tile_count), unshared_bytes_(tile_count, 0) {}

LineFields FootprintStep::phase(const vexa_codegen::exchange::ExchangeScheduleProblem &problem) {
  const auto start = Clock::now();
  const std::vector<std::uint64_t> rows = estimator_.add_phase(problem);
  const double footprint_ms = milliseconds_since(start);

  // Rows beyond tile_count are ignored, and tiles without a row keep their sum.
  const std::size_t tiles = std::min(rows.size(), unshared_bytes_.size());
  for (std::size_t tile = 0; tile < tiles; ++tile)
    unshared_bytes_[tile] += rows[tile];
  // An empty row vector gives 0 rather than dereferencing end; rows {8, 24, 16} give 24.
  const std::uint64_t maximum_row = rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end());
  return {
      {"phase", std::uint64_t{problem.phase}},
      {"estimatedMaximumRowBytes", maximum_row},
      {"footprintMs", Milliseconds{footprint_ms}},
  };
}

LineFields FootprintStep::table_bytes() const {
  // Takes the maximum over the per-tile sums, reported beside the estimator's own maximum: phases
  // with rows {8, 24} and {16, 4} give sums {24, 28}, so 28.
  const std::uint64_t unshared_maximum =
      unshared_bytes_.empty() ? 0
                              : *std::max_element(unshared_bytes_.begin(), unshared_bytes_.end());
  return {
      {"estimatedMaximumTableBytes", std::uint64_t{estimator_.maximum_bytes()}},
      {"unsharedMaximumTableBytes", unshared_maximum},
  };
}

} // namespace replaykit
