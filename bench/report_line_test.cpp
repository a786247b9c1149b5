// The report line's keys in their order and the figures computed for it:
// destinations summed over transfers, program words summed and maximised,
// the saturating lower-bound gap and the rank statistics of both sample sets.
#include "bench/report_line.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "bench/program_fingerprint.hpp"

namespace replaykit {
namespace {

using std::chrono::microseconds;
using vexa_codegen::exchange::ExchangeScheduleProblem;
using vexa_codegen::exchange::ExchangeScheduleTransfer;
using vexa_codegen::exchange::PhysicalExchangePhase;

// Each destination gets a distinct first field counting up from 1 and 64 as its second field. The
// report only counts destinations, so these values never appear on the line.
ExchangeScheduleTransfer transfer_to(std::size_t destination_count) {
  ExchangeScheduleTransfer transfer;
  transfer.source_addresses = {0};
  transfer.words = 4;
  for (std::size_t i = 0; i < destination_count; ++i)
    transfer.destinations.push_back({static_cast<std::uint16_t>(i + 1), 64});
  return transfer;
}

TEST(ReportLine, EveryKeyInOrderWithItsFigure) {
  // Transfers with 2, 3 and 1 destinations give transfers=3 and destinations=6.
  ExchangeScheduleProblem problem{4294967294, {transfer_to(2), transfer_to(3), transfer_to(1)}};
  PhysicalExchangePhase result;
  // Programs of 3, 1 and 5 elements give rowWords=9 and maximumRowWords=5; an element's value
  // plays no part in the sizes.
  result.programs = {{1, 2, 3}, {0x43A00000}, {4, 5, 6, 7, 8}};
  result.phase = problem.phase;
  result.initial_horizon = 988;
  result.horizon = 980;
  // Horizon 980 minus bound 888 gives lowerBoundGapCycles=92, while the initial horizon is
  // reported as it was set.
  result.endpoint_lower_bound = 888;
  result.neighborhood_improvements = 1;
  // Sorted, the samples are 1250, 2000, 3001 and 4000 microseconds. Rank 50 is index 1 (2.000) and
  // rank 95 is index 3, the same as the maximum (4.000). The value 3001 appears in no field, so
  // neither the upper middle nor an average is taken.
  const RankedSamples schedule(
      {microseconds(4000), microseconds(1250), microseconds(2000), microseconds(3001)});
  // Of two validation samples the median is the lower one, giving 0.250.
  const RankedSamples validation({microseconds(500), microseconds(250)});

  // The fingerprint is computed the same way on the same programs, so this checks its place on the
  // line rather than its value.
  EXPECT_EQ(report_line(problem, result, schedule, validation),
            "phase=4294967294 transfers=3 destinations=6 initialHorizonCycles=988 "
            "horizonCycles=980 endpointLowerBoundCycles=888 lowerBoundGapCycles=92 "
            "neighborhoodImprovements=1 rowWords=9 maximumRowWords=5 "
            "scheduleCodegenMinMs=1.250 scheduleCodegenMedianMs=2.000 "
            "scheduleCodegenP95Ms=4.000 scheduleCodegenMaxMs=4.000 validationMedianMs=0.250 "
            "reused=false rowFingerprint=" +
                fingerprint_text(program_fingerprint(result.programs)) + " invariants=PASS\n");
}

TEST(ReportLine, GapIsZeroWhenTheBoundExceedsTheHorizonAndNoTilesMeanNoWords) {
  // With no transfers and no programs, every count and word figure comes out 0.
  const ExchangeScheduleProblem problem{3, {}};
  PhysicalExchangePhase result;
  result.phase = 3;
  result.horizon = 100;
  // A bound of 120 above the horizon of 100 makes the gap saturate to 0 rather than wrap.
  result.endpoint_lower_bound = 120;
  result.reused = true;
  // One sample of a single microsecond serves as both sets, so every timing field reads 0.001.
  const RankedSamples once({microseconds(1)});

  const std::string line = report_line(problem, result, once, once);
  EXPECT_NE(line.find(" lowerBoundGapCycles=0 "), std::string::npos) << line;
  EXPECT_NE(line.find(" transfers=0 destinations=0 "), std::string::npos) << line;
  EXPECT_NE(line.find(" rowWords=0 maximumRowWords=0 "), std::string::npos) << line;
  EXPECT_NE(line.find(" scheduleCodegenMinMs=0.001 scheduleCodegenMedianMs=0.001 "
                      "scheduleCodegenP95Ms=0.001 scheduleCodegenMaxMs=0.001 "
                      "validationMedianMs=0.001 reused=true "),
            std::string::npos)
      << line;
}

} // namespace
} // namespace replaykit
