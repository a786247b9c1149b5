// Pairing report lines by phase ID and deciding what changed. A time change
// counts only when the two runs' [min, p95] ranges are apart: the spread of
// each run's own samples is the noise a change must clear.
#include "tools/compare/phase_comparison.hpp"

#include <cmath>
#include <map>

namespace replaykit_compare {
namespace {

using replaykit_report::BenchOutput;
using replaykit_report::ReportLine;

// A run with no header iteration count counts as too few. So text output without a header line
// never yields a significant time change.
bool enough_iterations(const BenchOutput &output) {
  return output.iterations && *output.iterations >= minimum_significant_iterations;
}

PhaseComparison paired(const ReportLine &before, const ReportLine &after, bool timing_usable) {
  PhaseComparison phase;
  phase.phase = before.phase;
  phase.before = before;
  phase.after = after;
  phase.horizon = after.horizon_cycles < before.horizon_cycles   ? Verdict::better
                  : after.horizon_cycles > before.horizon_cycles ? Verdict::worse
                                                                 : Verdict::same;
  // With a zero before median, time_ratio stays empty and the phase is left out of the time
  // geometric mean.
  if (before.schedule_codegen_median_ms > 0)
    phase.time_ratio = after.schedule_codegen_median_ms / before.schedule_codegen_median_ms;
  // Touching ranges count as overlapping. For example, before [10.0, 12.0] and after min 12.0 is
  // not apart, while after min 12.5 is.
  const bool apart = after.schedule_codegen_min_ms > before.schedule_codegen_p95_ms ||
                     before.schedule_codegen_min_ms > after.schedule_codegen_p95_ms;
  phase.time_significant = timing_usable && apart;
  phase.fingerprint_changed = before.row_fingerprint != after.row_fingerprint;
  return phase;
}

// Averaging logs avoids overflowing a long product. For ratios 0.5 and 2.0 the logs sum to 0,
// giving 1.0. An empty list gives nothing rather than a division by zero.
std::optional<double> geometric_mean(const std::vector<double> &ratios) {
  if (ratios.empty())
    return std::nullopt;
  double log_sum = 0;
  for (double ratio : ratios)
    log_sum += std::log(ratio);
  return std::exp(log_sum / static_cast<double>(ratios.size()));
}

// Only the side the line came from is set. horizon stays same and time_ratio empty, so summaries
// and got_worse ignore the phase.
PhaseComparison one_sided(const ReportLine &line, Side side) {
  PhaseComparison phase;
  phase.phase = line.phase;
  phase.side = side;
  (side == Side::before_only ? phase.before : phase.after) = line;
  return phase;
}

} // namespace

// Reads both sides, so it is meant only for paired phases. Two zero horizons give 1.0; before 0
// and after 5 gives nothing.
std::optional<double> horizon_ratio(const PhaseComparison &phase) {
  const double before = static_cast<double>(phase.before->horizon_cycles);
  const double after = static_cast<double>(phase.after->horizon_cycles);
  if (before == 0)
    return after == 0 ? std::optional<double>(1.0) : std::nullopt;
  return after / before;
}

bool got_worse(const PhaseComparison &phase) {
  if (phase.side != Side::both)
    return false;
  // A slower median counts only when significant, but any growth in rowWords counts, with no noise
  // allowance.
  const bool slower = phase.time_significant && phase.after->schedule_codegen_median_ms >
                                                    phase.before->schedule_codegen_median_ms;
  return phase.horizon == Verdict::worse || phase.after->row_words > phase.before->row_words ||
         slower;
}

Comparison compare_outputs(const BenchOutput &before, const BenchOutput &after) {
  const bool timing_usable = enough_iterations(before) && enough_iterations(after);
  // The pointers refer into after.reports and stay valid only while `after` lives. emplace keeps
  // the first line of a phase, though load has already refused repeats.
  std::map<std::uint32_t, const ReportLine *> after_by_phase;
  for (const ReportLine &line : after.reports)
    after_by_phase.emplace(line.phase, &line);
  // Records which phases BEFORE holds, so the second pass can add AFTER's unmatched phases in
  // AFTER's order.
  std::map<std::uint32_t, bool> in_before;

  Comparison comparison;
  std::vector<double> horizon_ratios, time_ratios;
  for (const ReportLine &line : before.reports) {
    in_before.emplace(line.phase, true);
    const auto match = after_by_phase.find(line.phase);
    if (match == after_by_phase.end()) {
      comparison.phases.push_back(one_sided(line, Side::before_only));
      ++comparison.summary.before_only;
      continue;
    }
    PhaseComparison phase = paired(line, *match->second, timing_usable);
    ComparisonSummary &summary = comparison.summary;
    ++summary.compared;
    // The ternary picks which counter to increment, so exactly one of better, worse or same grows
    // per paired phase.
    ++(phase.horizon == Verdict::better  ? summary.better
       : phase.horizon == Verdict::worse ? summary.worse
                                         : summary.same);
    if (const auto ratio = horizon_ratio(phase))
      horizon_ratios.push_back(*ratio);
    // Only positive ratios are kept, so std::log in geometric_mean stays defined.
    if (phase.time_ratio && *phase.time_ratio > 0)
      time_ratios.push_back(*phase.time_ratio);
    comparison.phases.push_back(std::move(phase));
  }
  for (const ReportLine &line : after.reports)
    if (!in_before.contains(line.phase)) {
      comparison.phases.push_back(one_sided(line, Side::after_only));
      ++comparison.summary.after_only;
    }
  comparison.summary.horizon_ratio_geomean = geometric_mean(horizon_ratios);
  comparison.summary.time_ratio_geomean = geometric_mean(time_ratios);
  return comparison;
}

} // namespace replaykit_compare
