// Durations as the bench reports them: milliseconds from a monotonic clock,
// printed with exactly three decimals.
#pragma once

#include <chrono>
#include <string>

namespace replaykit {

using Clock = std::chrono::steady_clock;

// (whole seconds + nanoseconds / 10^9) * 1000, in double precision.
inline double milliseconds(Clock::duration elapsed) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  const double seconds =
      static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9;
  return seconds * 1000.0;
}

inline double milliseconds_since(Clock::time_point start) {
  return milliseconds(Clock::now() - start);
}

} // namespace replaykit
