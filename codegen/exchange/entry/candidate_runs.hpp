// The portfolio's work for one phase: the production schedule and every
// candidate's, each built and improved on its own, on a pool of workers.
// Every run owns its builder and schedule and reads the phase's problem,
// topology and transfer profiles, which nobody changes; its log events are
// held and released by the judge in the runs' fixed order. Nothing here
// compares schedules: the outcomes are stored by candidate and judged in
// order once all are done, so no result depends on which thread ran what.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "codegen/exchange/construct/first_schedule_strategy.hpp"
#include "codegen/exchange/entry/candidate_observer.hpp"
#include "codegen/exchange/entry/worker_pool.hpp"
#include "codegen/exchange/improve/improved_schedule.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/phase_context.hpp"
#include "codegen/exchange/schedule/incremental_validation.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"
#include "codegen/exchange/schedule/transfer_profile.hpp"
#include "runtime/deferred_log.hpp"

namespace vexa_codegen::exchange {

// Told the mode of each placement `candidate_schedule` is about to make.
using PlacementObserver = std::function<void(IncrementalValidation)>;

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
                                                        IncrementalValidation &validation,
                                                        const PlacementObserver &on_placement = {});

// What one candidate's run left.
struct CandidateOutcome {
  // Its improved schedule; absent when it could not be scheduled.
  std::optional<ImprovedSchedule> improved;
  // Whether its placements were proven from the start, and whether they
  // were by the end (an alignment retry turns the proofs on).
  IncrementalValidation started = IncrementalValidation::Off;
  IncrementalValidation ended = IncrementalValidation::Off;
  // The events of its placement without proofs, then those of the rest of
  // the run. When an earlier candidate needed the proofs, one after the
  // other would have placed it with proofs at once, so the first are
  // dropped (an alignment retry's placement with proofs is that placement).
  vexa_runtime::DeferredLog unproven_log;
  vexa_runtime::DeferredLog log;
};

struct PortfolioRuns {
  std::optional<LoweringResult<ImprovedSchedule>> production;
  vexa_runtime::DeferredLog production_log;
  // One per candidate, in their order; absent for a candidate that was not
  // run (an exact list schedule without transfer profiles).
  std::vector<std::optional<CandidateOutcome>> candidates;
};

// Runs production and `candidates` on `workers`. Each candidate is placed
// as the candidates before it decide, exactly as one after the other would:
// without proofs first until one of them needed the alignment retry, with
// proofs from the start after that. A worker that starts a candidate before
// an earlier one is done may guess wrong: when the guess was without proofs
// and the candidate needed its alignment retry, the retry's placement is
// the one with proofs and stands; otherwise the candidate is run again with
// proofs once all are done. So the outcome of every candidate, and the
// events its log holds, are the same for every worker count.
PortfolioRuns run_portfolio(const PhaseContext &phase, std::span<const TransferProfile> profiles,
                            const FirstScheduleStrategy &production,
                            std::span<const FirstScheduleStrategy> candidates, WorkerCount workers,
                            const CandidateObserver &on_candidate);

} // namespace vexa_codegen::exchange
