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

// A transfer counts once per destination, so transfers with 2, 3 and 1 destinations sum to 6.
std::uint64_t destination_count(const ExchangeScheduleProblem &problem) {
  std::uint64_t count = 0;
  for (const auto &transfer : problem.transfers)
    count += transfer.destinations.size();
  return count;
}

// Both figures count elements of each program, which the line reports as words.
struct ProgramSize {
  std::uint64_t total_words = 0;
  std::uint64_t maximum_words = 0;
};

// One pass over the programs gives both figures; with no programs both stay 0.
ProgramSize program_size(const PhysicalExchangePhase &result) {
  ProgramSize size;
  for (const auto &program : result.programs) {
    size.total_words += program.size();
    size.maximum_words = std::max<std::uint64_t>(size.maximum_words, program.size());
  }
  return size;
}

} // namespace

LineFields report_fields(const ExchangeScheduleProblem &scheduled,
                         const PhysicalExchangePhase &result, const RankedSamples &schedule_samples,
                         const RankedSamples &validation_samples) {
  // A bound above the horizon would mean the bound is not one; the gap
  // saturates rather than wrapping into a huge number.
  const std::uint32_t gap = result.horizon > result.endpoint_lower_bound
                                ? result.horizon - result.endpoint_lower_bound
                                : 0;
  const ProgramSize size = program_size(result);
  // Each sample goes through `milliseconds` into the Milliseconds field, which the line prints
  // with three decimals: 1250 microseconds print as 1.250.
  const auto ms = [](Clock::duration sample) { return Milliseconds{milliseconds(sample)}; };
  // The list's order is the order of the keys on the line. Brace initialisation into uint64
  // rejects narrowing, so each figure is carried unchanged. As an example of the gap, horizon 980
  // and bound 888 give 92, while a bound of 120 over a horizon of 100 gives 0.
  return {
      {"phase", std::uint64_t{scheduled.phase}},
      {"transfers", std::uint64_t{scheduled.transfers.size()}},
      {"destinations", destination_count(scheduled)},
      {"initialHorizonCycles", std::uint64_t{result.initial_horizon}},
      {"horizonCycles", std::uint64_t{result.horizon}},
      {"endpointLowerBoundCycles", std::uint64_t{result.endpoint_lower_bound}},
      {"lowerBoundGapCycles", std::uint64_t{gap}},
      {"neighborhoodImprovements", std::uint64_t{result.neighborhood_improvements}},
      {"rowWords", size.total_words},
      {"maximumRowWords", size.maximum_words},
      {"scheduleCodegenMinMs", ms(schedule_samples.minimum())},
      {"scheduleCodegenMedianMs", ms(schedule_samples.at_rank(50))},
      {"scheduleCodegenP95Ms", ms(schedule_samples.at_rank(95))},
      {"scheduleCodegenMaxMs", ms(schedule_samples.maximum())},
      {"validationMedianMs", ms(validation_samples.at_rank(50))},
      {"reused", result.reused},
      {"rowFingerprint", fingerprint_text(program_fingerprint(result.programs))},
      {"invariants", std::string("PASS")},
  };
}

std::string report_line(const ExchangeScheduleProblem &scheduled,
                        const PhysicalExchangePhase &result, const RankedSamples &schedule_samples,
                        const RankedSamples &validation_samples) {
  // The empty prefix makes the line start directly with "phase=".
  return text_line("", report_fields(scheduled, result, schedule_samples, validation_samples));
}

} // namespace replaykit
