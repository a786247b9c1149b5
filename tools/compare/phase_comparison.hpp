// Two saved bench runs paired phase by phase: the change of each paired
// phase's horizon, gap to the lower bound, program size and scheduling time,
// the phases found on one side only, and a summary over the paired phases.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/compare/report_format.hpp"

namespace replaykit_compare {

// Fewer timed iterations than this on either side make any time change
// noise: a [min, p95] range of a handful of runs says little.
inline constexpr std::uint64_t minimum_significant_iterations = 5;

enum class Side { both, before_only, after_only };
enum class Verdict { better, same, worse };

struct PhaseComparison {
  std::uint32_t phase = 0;
  Side side = Side::both;
  // Set on the sides the phase is reported on.
  std::optional<replaykit_report::ReportLine> before;
  std::optional<replaykit_report::ReportLine> after;
  // For a phase on both sides only:
  Verdict horizon = Verdict::same;
  // after / before median time; nothing when the before median is zero.
  std::optional<double> time_ratio;
  // The [min, p95] ranges do not overlap and both runs had enough iterations.
  bool time_significant = false;
  bool fingerprint_changed = false;
};

struct ComparisonSummary {
  std::size_t compared = 0;
  std::size_t before_only = 0;
  std::size_t after_only = 0;
  std::size_t better = 0;
  std::size_t same = 0;
  std::size_t worse = 0;
  // Geometric means over the paired phases with a defined ratio.
  std::optional<double> horizon_ratio_geomean;
  std::optional<double> time_ratio_geomean;
};

struct Comparison {
  // Phases in BEFORE's order, then those only in AFTER in AFTER's order.
  std::vector<PhaseComparison> phases;
  ComparisonSummary summary;
};

Comparison compare_outputs(const replaykit_report::BenchOutput &before,
                           const replaykit_report::BenchOutput &after);

// after / before horizon of a paired phase; nothing when the before horizon
// is zero and the after one is not.
std::optional<double> horizon_ratio(const PhaseComparison &phase);

// Whether a paired phase got worse: a longer horizon, more program words, or
// a significantly slower median.
bool got_worse(const PhaseComparison &phase);

} // namespace replaykit_compare
