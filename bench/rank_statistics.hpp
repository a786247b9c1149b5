// Order statistics of timing samples: the smallest, the largest and the
// sample at a percentile rank. The rank rule picks an actual sample rather
// than interpolating, so a reported median is always a time that one run
// really took: the sample at index ceil(n * p / 100) - 1 of the ascending
// samples, which makes the median of an even count the lower middle sample.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "bench/timing.hpp"
#include "runtime/invariant.hpp"

namespace replaykit {

// The index of the sample at rank `percent` (1 to 100) among `count` sorted
// samples, `count` at least 1.
constexpr std::size_t rank_index(std::size_t count, std::size_t percent) {
  VEXA_INVARIANT(count > 0, "ranked samples are not empty");
  VEXA_INVARIANT(percent >= 1 && percent <= 100, "rank is a percentile");
  return (count * percent + 99) / 100 - 1;
}

// A non-empty set of duration samples, sorted once on construction.
class RankedSamples {
public:
  explicit RankedSamples(std::vector<Clock::duration> samples) : sorted_(std::move(samples)) {
    VEXA_INVARIANT(!sorted_.empty(), "ranked samples are not empty");
    std::sort(sorted_.begin(), sorted_.end());
  }

  Clock::duration minimum() const { return sorted_.front(); }
  Clock::duration maximum() const { return sorted_.back(); }
  Clock::duration at_rank(std::size_t percent) const {
    return sorted_[rank_index(sorted_.size(), percent)];
  }

private:
  std::vector<Clock::duration> sorted_;
};

} // namespace replaykit
