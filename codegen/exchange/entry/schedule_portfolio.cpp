// Candidates are tried one after the other, and at most two complete
// schedules are alive at once: the incumbent and the candidate being judged.
// A candidate replaces the incumbent only when strictly shorter, so ties keep
// the earlier one and the production schedule wins every tie.
#include "codegen/exchange/entry/schedule_portfolio.hpp"

#include <utility>
#include <variant>

#include "codegen/exchange/bounds/tight_lower_bound.hpp"
#include "codegen/exchange/construct/exact_list_order.hpp"
#include "codegen/exchange/construct/greedy_scheduler.hpp"
#include "codegen/exchange/construct/latency_wave_order.hpp"
#include "codegen/exchange/entry/schedule_entry.hpp"
#include "codegen/exchange/improve/improve_pending_schedule.hpp"
#include "codegen/exchange/problem/phase_inputs.hpp"
#include "codegen/exchange/schedule/alignment_failure.hpp"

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

// The candidate placed once with `validation`, its programs not finished.
LoweringResult<MaterializedSchedule> place_candidate(const PhaseContext &phase,
                                                     std::span<const TransferProfile> profiles,
                                                     const FirstScheduleStrategy &candidate,
                                                     IncrementalValidation validation) {
  if (const auto *exact = std::get_if<ExactListStrategy>(&candidate))
    return order::exact_list_schedule(phase, profiles, exact->options, validation);
  if (std::holds_alternative<LatencyWaveStrategy>(candidate))
    return order::latency_wave_schedule(phase, profiles, validation);
  return materialize_greedy_schedule_impl(phase, validation,
                                          std::get<GreedyStrategy>(candidate).priority);
}

struct Incumbent {
  ImprovedSchedule improved;
  std::string name;
};

class Portfolio {
public:
  Portfolio(const PhaseContext &phase, std::span<const TransferProfile> profiles,
            ImprovedSchedule production)
      : phase_(phase), profiles_(profiles), incumbent_{.improved = std::move(production),
                                                       .name = std::string(production_name)} {}

  void consider(const FirstScheduleStrategy &candidate) {
    auto first = candidate_schedule(phase_, profiles_, candidate, validation_);
    if (!first)
      return;
    ++built_;
    ImprovedSchedule improved = improve_pending_schedule(phase_, *std::move(first));
    if (improved.schedule.horizon >= incumbent_.improved.schedule.horizon)
      return;
    // The improvement loop keeps its first schedule when nothing beats it,
    // and a first schedule placed with proofs is not checked to encode.
    if (!improved.schedule.builder.finish())
      return;
    incumbent_ = {.improved = std::move(improved), .name = strategy_name(candidate)};
  }

  std::uint32_t built() const { return built_; }
  Incumbent take() && { return std::move(incumbent_); }

private:
  PhaseContext phase_;
  std::span<const TransferProfile> profiles_;
  Incumbent incumbent_;
  std::uint32_t built_ = 0;
  // On once a candidate needed every placement proven encodable; later
  // candidates are then placed that way from the start.
  IncrementalValidation validation_ = IncrementalValidation::Off;
};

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

LoweringResult<MaterializedSchedule> candidate_schedule(const PhaseContext &phase,
                                                        std::span<const TransferProfile> profiles,
                                                        const FirstScheduleStrategy &candidate,
                                                        IncrementalValidation &validation) {
  if (validation == IncrementalValidation::On)
    return place_candidate(phase, profiles, candidate, IncrementalValidation::On);
  return place_with_alignment_retry(
      [&](IncrementalValidation placed) {
        validation = placed;
        return place_candidate(phase, profiles, candidate, placed);
      },
      ProvenPlacement::AsPlaced);
}

LoweringResult<PortfolioPhase> schedule_exchange_problem_with_portfolio(
    std::uint16_t tile_count, const ExchangeScheduleProblem &problem,
    const FirstScheduleStrategy &production, const CandidateObserver &on_candidate) {
  auto inputs = phase_inputs(tile_count, problem);
  if (!inputs)
    return std::unexpected(inputs.error());
  const PhaseContext phase = inputs->context();
  auto improved = production_schedule(phase, production);
  if (!improved)
    return std::unexpected(improved.error());

  PortfolioReport report{.production_horizon = improved->schedule.horizon,
                         .kept_horizon = improved->schedule.horizon,
                         .winner = std::string(production_name),
                         .candidates = 0,
                         .tight_lower_bound = improved->endpoint_lower_bound,
                         .endpoint_lower_bound = improved->endpoint_lower_bound};
  const std::uint32_t initial_horizon = improved->initial_horizon;
  // Without profiles (a transfer the fabric cannot route, which the
  // production run would have refused) there are no exact candidates and no
  // tighter bound; the greedy candidates still run.
  const auto profiles =
      profile_transfers(phase.topology, phase.problem.transfers, phase.receive, tile_count);
  Portfolio portfolio(phase,
                      profiles ? std::span<const TransferProfile>(*profiles)
                               : std::span<const TransferProfile>(),
                      *std::move(improved));
  if (profiles)
    report.tight_lower_bound = tight_lower_bound(phase.problem, *profiles);
  for (const FirstScheduleStrategy &candidate : portfolio_candidates(production)) {
    if (!profiles && !std::holds_alternative<GreedyStrategy>(candidate))
      continue;
    if (on_candidate)
      on_candidate(strategy_name(candidate));
    portfolio.consider(candidate);
  }
  report.candidates = portfolio.built();
  Incumbent winner = std::move(portfolio).take();
  report.winner = std::move(winner.name);
  report.kept_horizon = winner.improved.schedule.horizon;
  winner.improved.initial_horizon = initial_horizon;

  auto finished = finish_phase(*std::move(inputs), problem.phase, std::move(winner.improved));
  if (!finished)
    return std::unexpected(finished.error());
  return PortfolioPhase{.phase = *std::move(finished), .report = std::move(report)};
}

} // namespace vexa_codegen::exchange
