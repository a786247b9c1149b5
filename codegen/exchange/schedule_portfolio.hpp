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
#include <string_view>
#include <variant>
#include <vector>

#include "codegen/exchange/greedy_priority.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/materialized_schedule.hpp"
#include "codegen/exchange/order/exact_list_order.hpp"
#include "codegen/exchange/physical_exchange_phase.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/receive_configuration.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"
#include "codegen/exchange/transfer_profile.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_codegen::exchange {

// One way to make a first schedule for the portfolio.
struct PortfolioCandidate {
  std::string_view name;
  std::variant<order::ExactListOptions, GreedyPriority> first;
};

// The candidates for a run in `schedule_mode`, in the order they are tried:
// the four exact list schedules, then the greedy priorities other than the
// run's own (all four for the stream-wave mode).
std::vector<PortfolioCandidate> portfolio_candidates(std::uint8_t schedule_mode);

// The candidate's first schedule, checked to encode, before improvement.
// With `proven` clear it is placed without proving each placement encodable
// and, when the finished programs fail only on SENDPICP alignment, placed
// again with every placement proven, and `proven` is set. With `proven` set
// it is placed with proofs at once: a phase where one order needs them
// mostly needs them under the others too, and each such candidate would
// otherwise be placed twice. Where the placement without proofs encodes, the
// placement with proofs is the same.
LoweringResult<MaterializedSchedule>
candidate_schedule(const vexa_exchange::Topology &topology, const SchedulingProblem &problem,
                   const ReceiveConfiguration &receive, std::span<const TransferProfile> profiles,
                   const PortfolioCandidate &candidate, bool &proven);

// What the portfolio line reports about one run.
struct PortfolioReport {
  std::uint32_t production_horizon = 0;
  std::uint32_t kept_horizon = 0;
  // The kept candidate's name, or "production".
  std::string_view winner;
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

// `schedule_exchange_problem_with_priority` followed by the portfolio. Fails
// only where the production run fails; a candidate that cannot be scheduled
// or encoded is left out.
LoweringResult<PortfolioPhase> schedule_exchange_problem_with_portfolio(
    std::uint16_t tile_count, const ExchangeScheduleProblem &problem, std::uint8_t schedule_mode,
    std::uint32_t stream_words, const CandidateObserver &on_candidate = {});

} // namespace vexa_codegen::exchange
