// The runs happen on a pool of workers (candidate_runs.hpp); the judging
// happens here, on the calling thread, once all are done: the candidates
// are compared in their fixed order, a candidate replaces the incumbent only
// when strictly shorter, so ties keep the earlier one and the production
// schedule wins every tie. Each run's held log events are written just
// before it is judged, which is where one after the other would have
// written them.
#include "codegen/exchange/entry/schedule_portfolio.hpp"

#include <utility>
#include <variant>

#include "codegen/exchange/bounds/tight_lower_bound.hpp"
#include "codegen/exchange/entry/candidate_runs.hpp"
#include "codegen/exchange/entry/schedule_entry.hpp"
#include "codegen/exchange/problem/phase_inputs.hpp"

namespace vexa_codegen::exchange {
namespace {

using order::ExactKey;

constexpr std::string_view production_name = "production";

// The reversed tie-break at (start, 20) wins on phases where ties on key and
// work decide the schedule (halos, all-to-all, mixed); it is the one tie-break
// variant that beats the four options above on generated phases often enough
// to pay for its processor time.
constexpr ExactListStrategy exact_candidates[] = {
    {.options = {.key = ExactKey::Start, .window = 20}},
    {.options = {.key = ExactKey::Start, .window = 100}},
    {.options = {.key = ExactKey::Finish, .window = 0}},
    {.options = {.key = ExactKey::Finish, .window = 20}},
    {.options = {.key = ExactKey::Start,
                 .window = 20,
                 .tie_break = {.rule = order::TieRule::FewerItems}}},
};

// The remaining-combined priority is left out: where production is the
// combined priority, it was the best candidate on one generated phase in 168
// and never the only one, and its processor time pays for the reversed exact
// candidate above.
constexpr GreedyPriority greedy_candidates[] = {
    GreedyPriority::Combined,
    GreedyPriority::Directional,
    GreedyPriority::RemainingDirectional,
};

struct Incumbent {
  ImprovedSchedule improved;
  std::string name;
};

// Whether `outcome` replaces `incumbent`: strictly shorter, and its programs
// encode. The improvement loop keeps its first schedule when nothing beats
// it, and a first schedule placed with proofs is not checked to encode.
bool beats(const CandidateOutcome &outcome, const Incumbent &incumbent) {
  return outcome.improved &&
         outcome.improved->schedule.horizon < incumbent.improved.schedule.horizon &&
         outcome.improved->schedule.builder.finish().has_value();
}

} // namespace

std::vector<FirstScheduleStrategy> portfolio_candidates(const FirstScheduleStrategy &production) {
  std::vector<FirstScheduleStrategy> candidates(std::begin(exact_candidates),
                                                std::end(exact_candidates));
  for (const GreedyPriority priority : greedy_candidates) {
    const FirstScheduleStrategy greedy = GreedyStrategy{.priority = priority};
    if (greedy != production)
      candidates.push_back(greedy);
  }
  return candidates;
}

LoweringResult<PortfolioPhase> schedule_exchange_problem_with_portfolio(
    std::uint16_t tile_count, const ExchangeScheduleProblem &problem,
    const FirstScheduleStrategy &production, WorkerCount workers,
    const CandidateObserver &on_candidate) {
  const std::vector<FirstScheduleStrategy> candidates = portfolio_candidates(production);
  return schedule_exchange_problem_with_candidates(tile_count, problem, production, candidates,
                                                   workers, on_candidate);
}

LoweringResult<PortfolioPhase> schedule_exchange_problem_with_candidates(
    std::uint16_t tile_count, const ExchangeScheduleProblem &problem,
    const FirstScheduleStrategy &production, std::span<const FirstScheduleStrategy> candidates,
    WorkerCount workers, const CandidateObserver &on_candidate) {
  auto inputs = phase_inputs(tile_count, problem);
  if (!inputs)
    return std::unexpected(inputs.error());
  const PhaseContext phase = inputs->context();
  // Without profiles (a transfer the fabric cannot route, which the
  // production run refuses) there are no exact candidates and no tighter
  // bound; the other candidates still run.
  const auto profiles =
      profile_transfers(phase.topology, phase.problem.transfers, phase.receive, tile_count);
  PortfolioRuns runs = run_portfolio(phase,
                                     profiles ? std::span<const TransferProfile>(*profiles)
                                              : std::span<const TransferProfile>(),
                                     production, candidates, workers, on_candidate);
  runs.production_log.release();
  if (!*runs.production)
    return std::unexpected(runs.production->error());
  ImprovedSchedule &improved = **runs.production;

  PortfolioReport report{.production_horizon = improved.schedule.horizon,
                         .kept_horizon = improved.schedule.horizon,
                         .winner = std::string(production_name),
                         .candidates = 0,
                         .tight_lower_bound = improved.endpoint_lower_bound,
                         .endpoint_lower_bound = improved.endpoint_lower_bound};
  if (profiles)
    report.tight_lower_bound = tight_lower_bound(phase.problem, *profiles);
  const std::uint32_t initial_horizon = improved.initial_horizon;
  Incumbent incumbent{.improved = std::move(improved), .name = std::string(production_name)};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::optional<CandidateOutcome> &outcome = runs.candidates[i];
    if (!outcome)
      continue;
    outcome->unproven_log.release();
    outcome->log.release();
    if (outcome->improved)
      ++report.candidates;
    if (beats(*outcome, incumbent))
      incumbent = {.improved = *std::move(outcome->improved), .name = strategy_name(candidates[i])};
  }
  report.winner = std::move(incumbent.name);
  report.kept_horizon = incumbent.improved.schedule.horizon;
  incumbent.improved.initial_horizon = initial_horizon;

  auto finished = finish_phase(*std::move(inputs), problem.phase, std::move(incumbent.improved));
  if (!finished)
    return std::unexpected(finished.error());
  return PortfolioPhase{.phase = *std::move(finished), .report = std::move(report)};
}

} // namespace vexa_codegen::exchange
