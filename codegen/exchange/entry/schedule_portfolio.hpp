// The portfolio experiment: after a run's production schedule is built and
// improved, other first schedules — exact earliest-offset list schedules and
// the greedy scheduler under the other priorities — are each improved the
// same way, and the shortest replaces the production schedule when it is
// strictly shorter. The production scheduler itself is unchanged; the
// portfolio shows how far it is from what the same machinery can reach, and
// the tight lower bound how far that is from the best possible.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/exchange/construct/first_schedule_strategy.hpp"
#include "codegen/exchange/entry/candidate_observer.hpp"
#include "codegen/exchange/entry/worker_pool.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace vexa_codegen::exchange {

// The candidates for a run whose production strategy is `production`, in the
// order they are tried: the five exact list schedules (the last with the
// reversed tie-break), then the combined, directional and
// remaining-directional greedy priorities other than the run's own (all
// three for the stream waves). Each is a greedy or an exact list strategy;
// its name is `strategy_name`'s.
std::vector<FirstScheduleStrategy> portfolio_candidates(const FirstScheduleStrategy &production);

// What the portfolio line reports about one run.
struct PortfolioReport {
  std::uint32_t production_horizon = 0;
  std::uint32_t kept_horizon = 0;
  // The kept candidate's name, or "production".
  std::string winner;
  // Candidates that produced a complete schedule.
  std::uint32_t candidates = 0;
  std::uint32_t tight_lower_bound = 0;
  std::uint32_t endpoint_lower_bound = 0;

  friend bool operator==(const PortfolioReport &, const PortfolioReport &) = default;
};

struct PortfolioPhase {
  // The kept schedule, finished; its initial horizon is the production
  // run's first schedule's.
  PhysicalExchangePhase phase;
  PortfolioReport report;
};

// `schedule_exchange_problem` followed by the portfolio of
// `portfolio_candidates(production)`. Fails only where the production run
// fails; a candidate that cannot be scheduled or encoded is left out.
//
// The production run and the candidates run on `workers` threads; the
// result, down to every byte of the kept programs and the report, is the
// same for every worker count, and so are the log events and their order.
LoweringResult<PortfolioPhase> schedule_exchange_problem_with_portfolio(
    std::uint16_t tile_count, const ExchangeScheduleProblem &problem,
    const FirstScheduleStrategy &production, WorkerCount workers,
    const CandidateObserver &on_candidate = {});

// The same over the given candidates, tried in their order: a strategy
// added to `portfolio_candidates` runs through here unchanged.
LoweringResult<PortfolioPhase> schedule_exchange_problem_with_candidates(
    std::uint16_t tile_count, const ExchangeScheduleProblem &problem,
    const FirstScheduleStrategy &production, std::span<const FirstScheduleStrategy> candidates,
    WorkerCount workers, const CandidateObserver &on_candidate = {});

} // namespace vexa_codegen::exchange
