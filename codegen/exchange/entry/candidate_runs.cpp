// Task 0 is the production run, task i + 1 candidate i, so that workers
// start them in the order one after the other would: production, then the
// candidates in their order. A candidate's placement mode is the one thing
// it takes from the others; see `run_portfolio`.
#include "codegen/exchange/entry/candidate_runs.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <mutex>
#include <utility>
#include <variant>

#include "codegen/exchange/construct/exact_list_order.hpp"
#include "codegen/exchange/construct/greedy_scheduler.hpp"
#include "codegen/exchange/construct/latency_wave_order.hpp"
#include "codegen/exchange/construct/stream_wave_order.hpp"
#include "codegen/exchange/entry/schedule_entry.hpp"
#include "codegen/exchange/improve/improve_pending_schedule.hpp"
#include "codegen/exchange/schedule/alignment_failure.hpp"
#include "codegen/exchange/schedule/materialize_schedule_order.hpp"

namespace vexa_codegen::exchange {
namespace {

constexpr std::string_view production_name = "production";

// The candidate placed once with `validation`, its programs not finished.
struct PlaceCandidate {
  const PhaseContext &phase;
  std::span<const TransferProfile> profiles;
  IncrementalValidation validation;

  LoweringResult<MaterializedSchedule> operator()(const GreedyStrategy &greedy) const {
    return materialize_greedy_schedule_impl(phase, validation, greedy.priority);
  }
  LoweringResult<MaterializedSchedule> operator()(const StreamWaveStrategy &stream) const {
    if (stream.stream_words == 0)
      return std::unexpected(
          ExchangeLoweringError::invalid_snapshot("stream wave size must be nonzero"));
    const auto order = order::stream_wave_order(phase.problem, stream.stream_words);
    if (!order)
      return std::unexpected(order.error());
    return place_schedule_order(phase, *order, validation);
  }
  LoweringResult<MaterializedSchedule> operator()(const ExactListStrategy &exact) const {
    return order::exact_list_schedule(phase, profiles, exact.options, validation);
  }
  LoweringResult<MaterializedSchedule> operator()(const LatencyWaveStrategy &) const {
    return order::latency_wave_schedule(phase, profiles, validation);
  }
};

// Exact list schedules and latency waves are keyed by the transfers' profiles.
bool needs_profiles(const FirstScheduleStrategy &candidate) {
  return std::holds_alternative<ExactListStrategy>(candidate) ||
         std::holds_alternative<LatencyWaveStrategy>(candidate);
}

constexpr std::size_t no_candidate = std::numeric_limits<std::size_t>::max();

class Runner {
public:
  Runner(const PhaseContext &phase, std::span<const TransferProfile> profiles,
         std::span<const FirstScheduleStrategy> candidates, const CandidateObserver &on_candidate)
      : phase_(phase), profiles_(profiles), candidates_(candidates), on_candidate_(on_candidate) {}

  void run_production(PortfolioRuns &runs, const FirstScheduleStrategy &production) {
    const vexa_runtime::DeferLogEvents deferred(runs.production_log);
    announce(production_name);
    runs.production = production_schedule(phase_, production);
    // Proofs charge the builder's validation budget, and production's
    // builder was made with a full one.
    if (*runs.production && (*runs.production)->schedule.builder.remaining_validation_budget() <
                                MaterializedSchedule::validation_budget(phase_.problem.tile_count,
                                                                        phase_.problem.transfers))
      production_needed_proofs_.store(true);
  }

  // Runs candidate `index` into `outcome`. Its placement mode is exact when
  // an earlier candidate is known to have needed the proofs (with proofs)
  // or every earlier one is done without (without them). While an earlier
  // one is still running, it is a guess: with proofs when production or a
  // finished candidate needed them, since a phase where one order needs them
  // mostly needs them under the others too.
  void run_candidate(std::size_t index, std::optional<CandidateOutcome> &outcome) {
    const FirstScheduleStrategy &candidate = candidates_[index];
    if (!needs_profiles(candidate) || !profiles_.empty())
      outcome.emplace(placed(index, start_of(index)));
    const std::lock_guard lock(progress_mutex_);
    done_[index] = true;
  }

  // A candidate run again in the mode the candidates before it decided.
  CandidateOutcome placed_again(std::size_t index, IncrementalValidation start) {
    return placed(index, start);
  }

private:
  void announce(std::string_view name) const {
    if (on_candidate_)
      on_candidate_(name);
  }

  CandidateOutcome placed(std::size_t index, IncrementalValidation start) {
    const FirstScheduleStrategy &candidate = candidates_[index];
    CandidateOutcome outcome{
        .improved = std::nullopt, .started = start, .ended = start, .unproven_log = {}, .log = {}};
    std::optional<vexa_runtime::DeferLogEvents> deferred;
    const auto defer_into = [&](vexa_runtime::DeferredLog &log) {
      deferred.reset();
      deferred.emplace(log);
    };
    defer_into(outcome.log);
    announce(strategy_name(candidate));
    auto first = candidate_schedule(phase_, profiles_, candidate, outcome.ended,
                                    [&](IncrementalValidation placement) {
                                      if (placement == IncrementalValidation::Off) {
                                        defer_into(outcome.unproven_log);
                                        return;
                                      }
                                      // Known before the retry runs, so that candidates started
                                      // meanwhile need not guess.
                                      if (start == IncrementalValidation::Off)
                                        note_needing_proofs(index);
                                      defer_into(outcome.log);
                                    });
    defer_into(outcome.log);
    if (first)
      outcome.improved = improve_pending_schedule(phase_, *std::move(first));
    return outcome;
  }

  void note_needing_proofs(std::size_t index) {
    const std::lock_guard lock(progress_mutex_);
    first_needing_proofs_ = std::min(first_needing_proofs_, index);
  }

  IncrementalValidation start_of(std::size_t index) const {
    const std::lock_guard lock(progress_mutex_);
    if (first_needing_proofs_ < index)
      return IncrementalValidation::On;
    if (std::all_of(done_.begin(), done_.begin() + static_cast<std::ptrdiff_t>(index),
                    [](bool done) { return done; }))
      return IncrementalValidation::Off;
    return production_needed_proofs_.load() || first_needing_proofs_ != no_candidate
               ? IncrementalValidation::On
               : IncrementalValidation::Off;
  }

  const PhaseContext &phase_;
  std::span<const TransferProfile> profiles_;
  std::span<const FirstScheduleStrategy> candidates_;
  const CandidateObserver &on_candidate_;
  std::atomic<bool> production_needed_proofs_{false};
  mutable std::mutex progress_mutex_;
  // Which candidates are done, and the lowest one known so far to have
  // needed the proofs.
  std::vector<bool> done_ = std::vector<bool>(candidates_.size(), false);
  std::size_t first_needing_proofs_ = no_candidate;
};

// Calls `visit(index, outcome, start)` for every candidate run, in order,
// with the placement mode one after the other would have started it in, as
// the outcomes before it decide.
template <typename Visit> void walk_in_order(PortfolioRuns &runs, Visit &&visit) {
  bool proofs = false;
  for (std::size_t i = 0; i < runs.candidates.size(); ++i) {
    auto &outcome = runs.candidates[i];
    if (!outcome)
      continue;
    visit(i, *outcome, proofs ? IncrementalValidation::On : IncrementalValidation::Off);
    proofs = proofs || outcome->ended == IncrementalValidation::On;
  }
}

// The candidates whose guessed placement mode differs from what the
// candidates before them decide, with the mode to run them in again. A
// candidate guessed without proofs that needed the retry was placed with
// proofs in the end and stands.
std::vector<std::pair<std::size_t, IncrementalValidation>> guessed_wrong(PortfolioRuns &runs) {
  std::vector<std::pair<std::size_t, IncrementalValidation>> again;
  walk_in_order(runs,
                [&](std::size_t i, const CandidateOutcome &outcome, IncrementalValidation start) {
                  const bool stands = outcome.started == start || outcome.ended == start;
                  if (!stands)
                    again.emplace_back(i, start);
                });
  return again;
}

// Drops the events of placements without proofs that one after the other
// would not have made: the candidate's retry with proofs stands for them.
void drop_unmade_placements(PortfolioRuns &runs) {
  walk_in_order(runs, [](std::size_t, CandidateOutcome &outcome, IncrementalValidation start) {
    if (outcome.started != start)
      outcome.unproven_log.discard();
  });
}

} // namespace

LoweringResult<MaterializedSchedule> candidate_schedule(const PhaseContext &phase,
                                                        std::span<const TransferProfile> profiles,
                                                        const FirstScheduleStrategy &candidate,
                                                        IncrementalValidation &validation,
                                                        const PlacementObserver &on_placement) {
  const auto place = [&](IncrementalValidation placed) {
    if (on_placement)
      on_placement(placed);
    return std::visit(PlaceCandidate{.phase = phase, .profiles = profiles, .validation = placed},
                      candidate);
  };
  if (validation == IncrementalValidation::On)
    return place(IncrementalValidation::On);
  return place_with_alignment_retry(
      [&](IncrementalValidation placed) {
        validation = placed;
        return place(placed);
      },
      ProvenPlacement::AsPlaced);
}

PortfolioRuns run_portfolio(const PhaseContext &phase, std::span<const TransferProfile> profiles,
                            const FirstScheduleStrategy &production,
                            std::span<const FirstScheduleStrategy> candidates, WorkerCount workers,
                            const CandidateObserver &on_candidate) {
  PortfolioRuns runs{.production = std::nullopt,
                     .production_log = {},
                     .candidates = std::vector<std::optional<CandidateOutcome>>(candidates.size())};
  Runner runner(phase, profiles, candidates, on_candidate);
  run_tasks(candidates.size() + 1, workers, [&](std::size_t task) {
    if (task == 0)
      runner.run_production(runs, production);
    else
      runner.run_candidate(task - 1, runs.candidates[task - 1]);
  });
  // Running again without proofs can make a candidate need them, which
  // changes what the later ones should have had: repeat until every guess
  // stands. Each round fixes at least the first wrong guess for good.
  for (auto again = guessed_wrong(runs); !again.empty(); again = guessed_wrong(runs))
    run_tasks(again.size(), workers, [&](std::size_t task) {
      const auto [index, start] = again[task];
      runs.candidates[index] = runner.placed_again(index, start);
    });
  drop_unmade_placements(runs);
  return runs;
}

} // namespace vexa_codegen::exchange
