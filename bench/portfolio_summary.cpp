// A phase the portfolio kept production for counts as a win of
// "production", the name its portfolio line gives as the winner, so that the
// wins add up to the phases.
#include "bench/portfolio_summary.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace replaykit {

using vexa_codegen::exchange::FirstScheduleStrategy;
using vexa_codegen::exchange::PortfolioReport;

PortfolioSummary::PortfolioSummary(const FirstScheduleStrategy &production) {
  wins_.push_back({.name = "production", .count = 0});
  for (const FirstScheduleStrategy &candidate :
       vexa_codegen::exchange::portfolio_candidates(production))
    wins_.push_back({.name = vexa_codegen::exchange::strategy_name(candidate), .count = 0});
}

void PortfolioSummary::add(const PortfolioReport &report) {
  ++phases_;
  production_horizon_ += report.production_horizon;
  kept_horizon_ += report.kept_horizon;
  if (report.kept_horizon < report.production_horizon)
    ++improved_phases_;
  if (report.kept_horizon == report.tight_lower_bound)
    ++optimal_phases_;
  const auto winner = std::find_if(wins_.begin(), wins_.end(),
                                   [&](const Wins &wins) { return wins.name == report.winner; });
  if (winner != wins_.end())
    ++winner->count;
  else
    wins_.push_back({.name = report.winner, .count = 1});
}

std::string PortfolioSummary::wins_text() const {
  std::vector<Wins> ranked;
  std::copy_if(wins_.begin(), wins_.end(), std::back_inserter(ranked),
               [](const Wins &wins) { return wins.count > 0; });
  // Stable: equal counts keep the tried order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Wins &a, const Wins &b) { return a.count > b.count; });
  std::string text;
  for (const Wins &wins : ranked)
    text += fmt::format("{}{}:{}", text.empty() ? "" : ",", wins.name, wins.count);
  return text;
}

LineFields PortfolioSummary::fields() const {
  return {
      {"phases", phases_},
      {"productionHorizonCycles", production_horizon_},
      {"horizonCycles", kept_horizon_},
      {"savedCycles", production_horizon_ - kept_horizon_},
      {"improvedPhases", improved_phases_},
      {"optimalPhases", optimal_phases_},
      {"wins", wins_text()},
  };
}

} // namespace replaykit
