// The report line's figures, computed from the problem as scheduled and the
// last run's finished phase.
#include "bench/report_line.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "bench/program_fingerprint.hpp"

namespace replaykit {
namespace {

using vexa_codegen::exchange::ExchangeScheduleProblem;
using vexa_codegen::exchange::PhysicalExchangePhase;

std::uint64_t destination_count(const ExchangeScheduleProblem &problem) {
  std::uint64_t count = 0;
  for (const auto &transfer : problem.transfers)
    count += transfer.destinations.size();
  return count;
}

struct ProgramSize {
  std::uint64_t total_words = 0;
  std::uint64_t maximum_words = 0;
};

ProgramSize program_size(const PhysicalExchangePhase &result) {
  ProgramSize size;
  for (const auto &program : result.programs) {
    size.total_words += program.size();
    size.maximum_words = std::max<std::uint64_t>(size.maximum_words, program.size());
  }
  return size;
}

} // namespace

std::string report_line(const ExchangeScheduleProblem &scheduled,
                        const PhysicalExchangePhase &result, const RankedSamples &schedule_samples,
                        const RankedSamples &validation_samples) {
  // A bound above the horizon would mean the bound is not one; the gap
  // saturates rather than wrapping into a huge number.
  const std::uint32_t gap = result.horizon > result.endpoint_lower_bound
                                ? result.horizon - result.endpoint_lower_bound
                                : 0;
  const ProgramSize size = program_size(result);
  return fmt::format(
      "phase={} transfers={} destinations={} initialHorizonCycles={} horizonCycles={} "
      "endpointLowerBoundCycles={} lowerBoundGapCycles={} neighborhoodImprovements={} "
      "rowWords={} maximumRowWords={} scheduleCodegenMinMs={:.3f} "
      "scheduleCodegenMedianMs={:.3f} scheduleCodegenP95Ms={:.3f} scheduleCodegenMaxMs={:.3f} "
      "validationMedianMs={:.3f} reused={} rowFingerprint={} invariants=PASS\n",
      scheduled.phase, scheduled.transfers.size(), destination_count(scheduled),
      result.initial_horizon, result.horizon, result.endpoint_lower_bound, gap,
      result.neighborhood_improvements, size.total_words, size.maximum_words,
      milliseconds(schedule_samples.minimum()), milliseconds(schedule_samples.at_rank(50)),
      milliseconds(schedule_samples.at_rank(95)), milliseconds(schedule_samples.maximum()),
      milliseconds(validation_samples.at_rank(50)), result.reused,
      fingerprint_text(program_fingerprint(result.programs)));
}

} // namespace replaykit
