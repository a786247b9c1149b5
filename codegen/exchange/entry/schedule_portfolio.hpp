// The portfolio experiment: after a run's production schedule is built and
// improved, other first schedules — exact earliest-offset list schedules and
// the greedy scheduler under the other priorities — are each improved the
// same way, and the shortest replaces the production schedule when it is
// strictly shorter. The production scheduler itself is unchanged; the
// portfolio shows how far it is from what the same machinery can reach, and
// the tight lower bound how far that is from the best possible.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/exchange/construct/first_schedule_strategy.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/phase_context.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"
#include "codegen/exchange/schedule/incremental_validation.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"
#include "codegen/exchange/schedule/transfer_profile.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace vexa_codegen::exchange {

// The candidates for a run whose production strategy is `production`, in the
// order they are tried: the five exact list schedules (the last with the
// reversed tie-break), then the combined, directional and
// remaining-directional greedy priorities other than the run's own (all
// three for the stream waves). Each is a greedy or an exact list strategy;
// its name is `strategy_name`'s.
std::vector<FirstScheduleStrategy> portfolio_candidates(const FirstScheduleStrategy &production);

// The candidate's first schedule, checked to encode, before improvement.
// With `validation` off it is placed without proving each placement
// encodable and, when the finished programs fail only on SENDPICP alignment,
// placed again with every placement proven, and `validation` is turned on.
// With `validation` on it is placed with proofs at once: a phase where one
// order needs them mostly needs them under the others too, and each such
// candidate would otherwise be placed twice. Where the placement without
// proofs encodes, the placement with proofs is the same.
LoweringResult<MaterializedSchedule> candidate_schedule(const PhaseContext &phase,
                                                        std::span<const TransferProfile> profiles,
                                                        const FirstScheduleStrategy &candidate,
                                                        IncrementalValidation &validation);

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

// Told each candidate's name before the candidate is scheduled, for a
// progress display; it must be cheap, since it runs inside the timed run.
using CandidateObserver = std::function<void(std::string_view name)>;

// `schedule_exchange_problem` followed by the portfolio. Fails only where
// the production run fails; a candidate that cannot be scheduled or encoded
// is left out.
LoweringResult<PortfolioPhase> schedule_exchange_problem_with_portfolio(
    std::uint16_t tile_count, const ExchangeScheduleProblem &problem,
    const FirstScheduleStrategy &production, const CandidateObserver &on_candidate = {});

} // namespace vexa_codegen::exchange
