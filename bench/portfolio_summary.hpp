// The line a --portfolio run prints after its last phase: the portfolio
// lines of every selected phase added up, so that a run over many phases
// says at once how much the portfolio saved, where it reached the tight
// bound and which candidates won.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/line_fields.hpp"
#include "codegen/exchange/construct/first_schedule_strategy.hpp"
#include "codegen/exchange/entry/schedule_portfolio.hpp"

namespace replaykit {

// The words that start the line.
inline constexpr std::string_view portfolio_summary_prefix = "portfolio summary";

class PortfolioSummary {
public:
  // For a run whose production strategy is `production`: wins that tie are
  // listed in the order the portfolio tries its schedules, production first.
  explicit PortfolioSummary(const vexa_codegen::exchange::FirstScheduleStrategy &production);

  // Counts one phase's portfolio line.
  void add(const vexa_codegen::exchange::PortfolioReport &report);

  // The line's fields, in order: phases, productionHorizonCycles,
  // horizonCycles, savedCycles, improvedPhases, optimalPhases, wins.
  LineFields fields() const;

private:
  struct Wins {
    std::string name;
    std::uint64_t count = 0;
  };

  // `wins` as "name:count,…": most wins first, ties in the tried order.
  std::string wins_text() const;

  // Every schedule that can win, in the tried order, with its wins so far.
  std::vector<Wins> wins_;
  std::uint64_t phases_ = 0;
  std::uint64_t production_horizon_ = 0;
  std::uint64_t kept_horizon_ = 0;
  std::uint64_t improved_phases_ = 0;
  std::uint64_t optimal_phases_ = 0;
};

} // namespace replaykit
