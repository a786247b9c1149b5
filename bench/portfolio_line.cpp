// The portfolio line's fixed key order.
#include "bench/portfolio_line.hpp"

#include <fmt/format.h>

namespace replaykit {

std::string portfolio_line(std::uint32_t phase,
                           const vexa_codegen::exchange::PortfolioReport &report) {
  return fmt::format("portfolio phase={} productionHorizonCycles={} horizonCycles={} winner={} "
                     "candidates={} tightLowerBoundCycles={} endpointLowerBoundCycles={}\n",
                     phase, report.production_horizon, report.kept_horizon, report.winner,
                     report.candidates, report.tight_lower_bound, report.endpoint_lower_bound);
}

} // namespace replaykit
