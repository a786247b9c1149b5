// The summary's sums and counts over a few portfolio lines, and the order of
// its wins: most first, ties in the order the portfolio tries its schedules,
// production first, whatever order the phases came in.
#include "bench/portfolio_summary.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace replaykit {
namespace {

using vexa_codegen::exchange::GreedyPriority;
using vexa_codegen::exchange::GreedyStrategy;
using vexa_codegen::exchange::PortfolioReport;
using vexa_codegen::exchange::StreamWaveStrategy;

// Builds a report where only the winner and the production, kept and tight-bound horizons reach
// the summary; the candidate count and endpoint bound are never read by it.
PortfolioReport won(std::string winner, std::uint32_t production, std::uint32_t kept,
                    std::uint32_t tight) {
  return {.production_horizon = production,
          .kept_horizon = kept,
          .winner = std::move(winner),
          .candidates = 7,
          .tight_lower_bound = tight,
          .endpoint_lower_bound = tight / 2};
}

TEST(PortfolioSummary, AddsThePhasesAndRanksTheWins) {
  // Each case's production strategy fixes the names the summary lists before any phase arrives;
  // the last case expects listed candidates without a win to be left out of wins.
  struct Case {
    const char *name;
    vexa_codegen::exchange::FirstScheduleStrategy production;
    std::vector<PortfolioReport> phases;
    std::string line;
  };
  // In the second case the horizons sum to 100+200+50+70=420 and 90+150+50+60=350, so
  // savedCycles=70; kept is below production in all but the 50/50 phase (3) and equals the tight
  // bound at 150 and 50 (2). Each name wins once, so the order follows the constructor's tried
  // list, not arrival.
  const Case cases[] = {
      {"no phase",
       GreedyStrategy{},
       {},
       "portfolio summary phases=0 productionHorizonCycles=0 horizonCycles=0 savedCycles=0 "
       "improvedPhases=0 optimalPhases=0 wins=\n"},
      {"ties keep the tried order, production first",
       GreedyStrategy{},
       {won("greedy-directional", 100, 90, 80), won("exact-finish-20", 200, 150, 150),
        won("production", 50, 50, 50), won("exact-start-20", 70, 60, 10)},
       "portfolio summary phases=4 productionHorizonCycles=420 horizonCycles=350 "
       "savedCycles=70 improvedPhases=3 optimalPhases=2 "
       "wins=production:1,exact-start-20:1,exact-finish-20:1,greedy-directional:1\n"},
      {"most wins first",
       GreedyStrategy{.priority = GreedyPriority::Directional},
       {won("greedy-combined", 10, 9, 1), won("production", 10, 10, 1),
        won("greedy-combined", 10, 8, 8), won("exact-start-100", 10, 9, 1),
        won("exact-start-100", 10, 7, 1), won("greedy-combined", 10, 9, 1)},
       "portfolio summary phases=6 productionHorizonCycles=60 horizonCycles=52 savedCycles=8 "
       "improvedPhases=5 optimalPhases=1 "
       "wins=greedy-combined:3,exact-start-100:2,production:1\n"},
      {"the stream waves try every priority",
       StreamWaveStrategy{.stream_words = 64},
       {won("greedy-combined", 10, 9, 1), won("exact-finish-0", 10, 9, 1)},
       "portfolio summary phases=2 productionHorizonCycles=20 horizonCycles=18 savedCycles=2 "
       "improvedPhases=2 optimalPhases=0 wins=exact-finish-0:1,greedy-combined:1\n"},
  };
  for (const Case &c : cases) {
    // A fresh summary per case keeps counts from leaking between cases; with no phases every sum
    // is zero and wins is empty.
    PortfolioSummary summary(c.production);
    for (const PortfolioReport &phase : c.phases)
      summary.add(phase);
    // Streaming the case name labels which case a failing comparison came from.
    EXPECT_EQ(text_line(portfolio_summary_prefix, summary.fields()), c.line) << c.name;
  }
}

} // namespace
} // namespace replaykit
