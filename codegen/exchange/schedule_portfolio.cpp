// Candidates are tried one after the other, and at most two complete
// schedules are alive at once: the incumbent and the candidate being judged.
// A candidate replaces the incumbent only when strictly shorter, so ties keep
// the earlier one and the production schedule wins every tie.
#include "codegen/exchange/schedule_portfolio.hpp"

#include <optional>
#include <utility>

#include "codegen/exchange/alignment_failure.hpp"
#include "codegen/exchange/greedy_scheduler.hpp"
#include "codegen/exchange/improve_pending_schedule.hpp"
#include "codegen/exchange/schedule_entry.hpp"
#include "codegen/exchange/tight_lower_bound.hpp"

namespace vexa_codegen::exchange {
namespace {

using order::ExactKey;
using order::ExactListOptions;

// This name labels the starting incumbent and is the report's winner when no candidate beats the
// production schedule.
constexpr std::string_view production_name = "production";

// Because ties keep the earlier schedule, the order of this array decides which of two equally
// short candidates is kept.
constexpr PortfolioCandidate exact_candidates[] = {
    {"exact-start-20", ExactListOptions{ExactKey::Start, 20}},
    {"exact-start-100", ExactListOptions{ExactKey::Start, 100}},
    {"exact-finish-0", ExactListOptions{ExactKey::Finish, 0}},
    {"exact-finish-20", ExactListOptions{ExactKey::Finish, 20}},
};

// `portfolio_candidates` drops the entry whose priority value equals the run's `schedule_mode`.
constexpr PortfolioCandidate greedy_candidates[] = {
    {"greedy-combined", GreedyPriority::Combined},
    {"greedy-directional", GreedyPriority::Directional},
    {"greedy-remaining-combined", GreedyPriority::RemainingCombined},
    {"greedy-remaining-directional", GreedyPriority::RemainingDirectional},
};

// The name points at a string literal, either `production_name` or a candidate's name, so it
// outlives the portfolio.
struct Incumbent {
  ImprovedSchedule improved;
  std::string_view name;
};

class Portfolio {
public:
  Portfolio(const vexa_exchange::Topology &topology, const SchedulingProblem &problem,
            const ReceiveConfiguration &receive, std::span<const TransferProfile> profiles,
            ImprovedSchedule production)
      : topology_(topology), problem_(problem), receive_(receive),
        profiles_(profiles), incumbent_{std::move(production), production_name} {}

  // A candidate whose first schedule fails is skipped without being counted. One that is built is
  // counted even if it loses or does not encode.
  void consider(const PortfolioCandidate &candidate) {
    auto first = candidate_schedule(topology_, problem_, receive_, profiles_, candidate, proven_);
    if (!first)
      return;
    ++built_;
    ImprovedSchedule improved =
        improve_pending_schedule(topology_, problem_, receive_, *std::move(first));
    // The test is strict. An incumbent at horizon 120 keeps its place against a candidate at 120,
    // while a candidate at 119 goes on to the encoding check.
    if (improved.schedule.horizon >= incumbent_.improved.schedule.horizon)
      return;
    // The improvement loop keeps its first schedule when nothing beats it,
    // and a first schedule placed with proofs is not checked to encode.
    if (!improved.schedule.builder.finish())
      return;
    incumbent_ = {std::move(improved), candidate.name};
  }

  std::uint32_t built() const { return built_; }
  // Being callable only on an rvalue, this is used once, after all candidates have been
  // considered.
  Incumbent take() && { return std::move(incumbent_); }

private:
  // These are held by reference, so the portfolio must not outlive the topology, the problem, the
  // receive configuration or the profile storage.
  const vexa_exchange::Topology &topology_;
  const SchedulingProblem &problem_;
  const ReceiveConfiguration &receive_;
  std::span<const TransferProfile> profiles_;
  Incumbent incumbent_;
  std::uint32_t built_ = 0;
  // Set once a candidate needed every placement proven encodable; later
  // candidates are then placed that way from the start.
  bool proven_ = false;
};

} // namespace

// With a mode equal to one priority's value, this yields 4 exact and 3 greedy candidates. With a
// mode matching no priority, all 8 are returned.
std::vector<PortfolioCandidate> portfolio_candidates(std::uint8_t schedule_mode) {
  std::vector<PortfolioCandidate> candidates(std::begin(exact_candidates),
                                             std::end(exact_candidates));
  for (const PortfolioCandidate &greedy : greedy_candidates)
    if (static_cast<std::uint8_t>(std::get<GreedyPriority>(greedy.first)) != schedule_mode)
      candidates.push_back(greedy);
  return candidates;
}

LoweringResult<MaterializedSchedule>
candidate_schedule(const vexa_exchange::Topology &topology, const SchedulingProblem &problem,
                   const ReceiveConfiguration &receive, std::span<const TransferProfile> profiles,
                   const PortfolioCandidate &candidate, bool &proven) {
  // Dispatches on the candidate's variant: exact options go to the list scheduler, and a greedy
  // priority goes to the greedy scheduler. `with_proofs` is passed through to either one.
  const auto placed = [&](bool with_proofs) {
    if (const auto *exact = std::get_if<ExactListOptions>(&candidate.first))
      return order::exact_list_schedule(topology, problem, receive, profiles, *exact, with_proofs);
    return materialize_greedy_schedule_impl(topology, problem, receive, with_proofs,
                                            std::get<GreedyPriority>(candidate.first));
  };
  // With `proven` clear, the candidate is placed once without proofs. A placement error or a
  // failed check is returned as it is. When no alignment retry is needed, that schedule is
  // returned. Otherwise `proven` is set and the candidate is placed again with proofs.
  if (!proven) {
    auto schedule = placed(false);
    if (!schedule)
      return schedule;
    const auto retry = needs_alignment_retry(*schedule);
    if (!retry)
      return std::unexpected(retry.error());
    if (!*retry)
      return schedule;
    // `proven` is a reference to the portfolio's flag, so every later candidate in the same run
    // goes straight to placement with proofs.
    proven = true;
  }
  return placed(true);
}

LoweringResult<PortfolioPhase> schedule_exchange_problem_with_portfolio(
    std::uint16_t tile_count, const ExchangeScheduleProblem &problem, std::uint8_t schedule_mode,
    std::uint32_t stream_words, const CandidateObserver &on_candidate) {
  // Input errors end the run before the production schedule or any candidate is built.
  auto inputs = phase_inputs(tile_count, problem);
  if (!inputs)
    return std::unexpected(inputs.error());
  // The production run and every candidate share this one scheduling problem.
  const SchedulingProblem scheduling = SchedulingProblem::create(inputs->transfers, tile_count);
  auto improved = production_schedule(*inputs, scheduling, schedule_mode, stream_words);
  if (!improved)
    return std::unexpected(improved.error());
  ImprovedSchedule production = *std::move(improved);

  // The report starts as if production won. The tight bound starts at the endpoint bound and is
  // raised only when profiles exist.
  PortfolioReport report{.production_horizon = production.schedule.horizon,
                         .kept_horizon = production.schedule.horizon,
                         .winner = production_name,
                         .candidates = 0,
                         .tight_lower_bound = production.endpoint_lower_bound,
                         .endpoint_lower_bound = production.endpoint_lower_bound};
  // This is saved before production is moved into the portfolio. It is written back onto the
  // winner, so the finished phase always reports production's first horizon.
  const std::uint32_t initial_horizon = production.initial_horizon;
  std::optional<Incumbent> kept;
  // Without profiles (a transfer the fabric cannot route, which the
  // production run would have refused) there are no exact candidates and no
  // tighter bound; the greedy candidates still run.
  const auto profiles =
      profile_transfers(inputs->topology, inputs->transfers, inputs->receive, tile_count);
  // Without profiles, an empty span is passed in.
  Portfolio portfolio(inputs->topology, scheduling, inputs->receive,
                      profiles ? std::span<const TransferProfile>(*profiles)
                               : std::span<const TransferProfile>(),
                      std::move(production));
  if (profiles)
    report.tight_lower_bound = tight_lower_bound(scheduling, *profiles);
  for (const PortfolioCandidate &candidate : portfolio_candidates(schedule_mode)) {
    // Skipped exact candidates are neither announced to the observer nor counted.
    if (!profiles && !std::holds_alternative<GreedyPriority>(candidate.first))
      continue;
    // The observer is told before `consider`, even for a candidate that then yields no schedule.
    if (on_candidate)
      on_candidate(candidate.name);
    portfolio.consider(candidate);
  }
  report.candidates = portfolio.built();
  Incumbent winner = std::move(portfolio).take();
  report.winner = winner.name;
  report.kept_horizon = winner.improved.schedule.horizon;
  winner.improved.initial_horizon = initial_horizon;

  // The receive bases are moved out of `inputs`, which is not read again after this call.
  auto finished =
      finish_exchange_run(tile_count, problem.phase, std::move(inputs->receive.receive_bases),
                          std::move(winner.improved));
  if (!finished)
    return std::unexpected(finished.error());
  return PortfolioPhase{*std::move(finished), report};
}

} // namespace vexa_codegen::exchange
