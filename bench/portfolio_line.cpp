// The portfolio line's fixed key order.
#include "bench/portfolio_line.hpp"

namespace replaykit {

// The list order is the printed key order in both the text line and JSON; each count is widened to
// std::uint64_t to select the integer alternative, and the winner is copied into a std::string.
LineFields portfolio_fields(std::uint32_t phase,
                            const vexa_codegen::exchange::PortfolioReport &report) {
  return {
      {"phase", std::uint64_t{phase}},
      {"productionHorizonCycles", std::uint64_t{report.production_horizon}},
      {"horizonCycles", std::uint64_t{report.kept_horizon}},
      {"winner", std::string(report.winner)},
      {"candidates", std::uint64_t{report.candidates}},
      {"tightLowerBoundCycles", std::uint64_t{report.tight_lower_bound}},
      {"endpointLowerBoundCycles", std::uint64_t{report.endpoint_lower_bound}},
  };
}

} // namespace replaykit
