// Task 0 is the production run, task i + 1 candidate i, so that workers
// start them in the order one after the other would: production, then the
// candidates in their order. A candidate's placement mode is the one thing
// it takes from the others; see `run_portfolio`.
#include "codegen/exchange/entry/candidate_runs.hpp"

#include <atomic>
#include <cstddef>
#include <limits>
#include <utility>
#include <variant>

#include "codegen/exchange/construct/exact_list_order.hpp"
#include "codegen/exchange/construct/greedy_scheduler.hpp"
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
};

// Exact list schedules are keyed by the transfers' profiles.
bool needs_profiles(const FirstScheduleStrategy &candidate) {
  return std::holds_alternative<ExactListStrategy>(candidate);
}

constexpr std::size_t no_candidate = std::numeric_limits<std::size_t>::max();

class Runner {
public:
  Runner(const PhaseContext &phase, std::span<const TransferProfile> profiles,
         std::span<const FirstScheduleStrategy> candidates, const CandidateObserver &on_candidate)
      : phase_(phase), profiles_(profiles), candidates_(candidates), on_candidate_(on_candidate) {}

  void run_production(PortfolioRuns &runs, const FirstScheduleStrategy &production) const {
    const vexa_runtime::DeferLogEvents deferred(runs.production_log);
    announce(production_name);
    runs.production = production_schedule(phase_, production);
  }

  // Runs candidate `index` into `outcome`, placed with proofs from the start
  // when an earlier candidate is already known to have needed them.
  void run_candidate(std::size_t index, std::optional<CandidateOutcome> &outcome) {
    const FirstScheduleStrategy &candidate = candidates_[index];
    if (needs_profiles(candidate) && profiles_.empty())
      return;
    const IncrementalValidation start = first_needing_proofs_.load() < index
                                            ? IncrementalValidation::On
                                            : IncrementalValidation::Off;
    outcome.emplace(placed(candidate, start));
    if (outcome->ended == IncrementalValidation::On)
      note_needing_proofs(index);
  }

  // A candidate run again with proofs from the start.
  CandidateOutcome placed_with_proofs(std::size_t index) const {
    return placed(candidates_[index], IncrementalValidation::On);
  }

private:
  void announce(std::string_view name) const {
    if (on_candidate_)
      on_candidate_(name);
  }

  CandidateOutcome placed(const FirstScheduleStrategy &candidate,
                          IncrementalValidation start) const {
    CandidateOutcome outcome{.improved = std::nullopt, .started = start, .ended = start, .log = {}};
    const vexa_runtime::DeferLogEvents deferred(outcome.log);
    announce(strategy_name(candidate));
    auto first = candidate_schedule(phase_, profiles_, candidate, outcome.ended);
    if (first)
      outcome.improved = improve_pending_schedule(phase_, *std::move(first));
    return outcome;
  }

  void note_needing_proofs(std::size_t index) {
    std::size_t known = first_needing_proofs_.load();
    while (index < known && !first_needing_proofs_.compare_exchange_weak(known, index)) {
    }
  }

  const PhaseContext &phase_;
  std::span<const TransferProfile> profiles_;
  std::span<const FirstScheduleStrategy> candidates_;
  const CandidateObserver &on_candidate_;
  // The lowest candidate known so far to have needed the proofs.
  std::atomic<std::size_t> first_needing_proofs_{no_candidate};
};

// The candidates a worker started without proofs although an earlier one
// needed them: one after the other would have placed them with proofs.
std::vector<std::size_t> placed_too_early(const PortfolioRuns &runs) {
  std::vector<std::size_t> again;
  bool proofs = false;
  for (std::size_t i = 0; i < runs.candidates.size(); ++i) {
    const auto &outcome = runs.candidates[i];
    if (!outcome)
      continue;
    if (proofs && outcome->started == IncrementalValidation::Off)
      again.push_back(i);
    proofs = proofs || outcome->ended == IncrementalValidation::On;
  }
  return again;
}

} // namespace

LoweringResult<MaterializedSchedule> candidate_schedule(const PhaseContext &phase,
                                                        std::span<const TransferProfile> profiles,
                                                        const FirstScheduleStrategy &candidate,
                                                        IncrementalValidation &validation) {
  const auto place = [&](IncrementalValidation placed) {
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
  const std::vector<std::size_t> again = placed_too_early(runs);
  run_tasks(again.size(), workers, [&](std::size_t task) {
    runs.candidates[again[task]] = runner.placed_with_proofs(again[task]);
  });
  return runs;
}

} // namespace vexa_codegen::exchange
