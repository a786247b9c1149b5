// The scheduler's front door for one snapshot phase: the phase's inputs, a
// first schedule of the chosen strategy, the improvement loop and the
// finished programs.
#include "codegen/exchange/entry/schedule_entry.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "codegen/exchange/construct/exact_list_order.hpp"
#include "codegen/exchange/construct/greedy_scheduler.hpp"
#include "codegen/exchange/construct/latency_wave_order.hpp"
#include "codegen/exchange/construct/stream_wave_order.hpp"
#include "codegen/exchange/improve/improve_pending_schedule.hpp"
#include "codegen/exchange/schedule/alignment_failure.hpp"
#include "codegen/exchange/schedule/materialize_schedule_order.hpp"
#include "codegen/exchange/schedule/transfer_profile.hpp"

namespace vexa_codegen::exchange {
namespace {

// The stream-wave experiment's first schedule: the address-ordered wave
// order, materialised.
LoweringResult<MaterializedSchedule> stream_wave_schedule(const PhaseContext &phase,
                                                          std::uint32_t stream_words) {
  // The zero size is refused before any order is built, so `stream_wave_order` never sees a wave
  // size of 0. This error text is exactly what `StreamModeNeedsAWaveSize` expects once the phase's
  // inputs have passed.
  if (stream_words == 0)
    return std::unexpected(
        ExchangeLoweringError::invalid_snapshot("stream wave size must be nonzero"));
  // The order is computed once. Its failure is passed up unchanged, and nothing is materialised
  // for it.
  const auto order = order::stream_wave_order(phase.problem, stream_words);
  if (!order)
    return std::unexpected(order.error());
  // Only placement can happen twice here; the order itself is never recomputed. The alignment
  // retry happens inside this call, so this function adds no retry of its own.
  return materialize_schedule_order_retrying_alignment(phase, *order);
}

// A first schedule placed over the transfers' profiles by
// `place(profiles, validation)`.
template <typename Place>
LoweringResult<MaterializedSchedule> profiled_first_schedule(const PhaseContext &phase,
                                                             Place &&place) {
  // The profiles are computed once per call. The placing lambda below reads them by reference, so
  // every placement attempt uses the same profiles. If profiling fails, for example on a transfer
  // that cannot be routed, the call returns before anything is placed.
  const auto profiles = profile_transfers(phase.topology, phase.problem.transfers, phase.receive,
                                          phase.problem.tile_count);
  if (!profiles)
    return std::unexpected(profiles.error());
  // `place` is called through this lambda with whatever `IncrementalValidation` value the retry
  // passes. `place` therefore must not assume it runs only once.
  return place_with_alignment_retry(
      [&](IncrementalValidation validation) { return place(*profiles, validation); },
      ProvenPlacement::AsPlaced);
}

// This is the visitor that `first_schedule` hands to `std::visit`, with one overload for each
// strategy alternative. It holds only a reference to the phase, so it is meant to live just for
// that one call.
struct FirstScheduleOf {
  const PhaseContext &phase;

  LoweringResult<MaterializedSchedule> operator()(const GreedyStrategy &greedy) const {
    return materialize_greedy_schedule_with_priority(phase, greedy.priority);
  }
  LoweringResult<MaterializedSchedule> operator()(const StreamWaveStrategy &stream) const {
    return stream_wave_schedule(phase, stream.stream_words);
  }
  // The exact list and the latency wave both place over profiles. They go through
  // `profiled_first_schedule`, which gives them the alignment retry that greedy and stream waves
  // get elsewhere.
  LoweringResult<MaterializedSchedule> operator()(const ExactListStrategy &exact) const {
    return profiled_first_schedule(
        phase, [&](std::span<const TransferProfile> profiles, IncrementalValidation validation) {
          return order::exact_list_schedule(phase, profiles, exact.options, validation);
        });
  }
  // The latency wave has no options, so only the phase and the profiles reach it.
  LoweringResult<MaterializedSchedule> operator()(const LatencyWaveStrategy &) const {
    return profiled_first_schedule(
        phase, [&](std::span<const TransferProfile> profiles, IncrementalValidation validation) {
          return order::latency_wave_schedule(phase, profiles, validation);
        });
  }
};

// `inputs` is taken by value. The production schedule reads its context first, and only then are
// the inputs moved into `finish_phase`. Reversing those two steps would read inputs that have
// already been moved from.
LoweringResult<PhysicalExchangePhase> schedule_inputs(PhaseInputs inputs, std::uint32_t phase,
                                                      const FirstScheduleStrategy &strategy) {
  auto improved = production_schedule(inputs.context(), strategy);
  if (!improved)
    return std::unexpected(improved.error());
  return finish_phase(std::move(inputs), phase, *std::move(improved));
}

} // namespace

LoweringResult<MaterializedSchedule> first_schedule(const PhaseContext &phase,
                                                    const FirstScheduleStrategy &strategy) {
  // If an alternative of `FirstScheduleStrategy` has no overload in `FirstScheduleOf`, this call
  // does not compile. A new strategy cannot be skipped silently.
  return std::visit(FirstScheduleOf{phase}, strategy);
}

LoweringResult<ImprovedSchedule> production_schedule(const PhaseContext &phase,
                                                     const FirstScheduleStrategy &strategy) {
  // The improvement loop runs only on a first schedule that succeeded. An error from the first
  // schedule is returned unchanged.
  auto first = first_schedule(phase, strategy);
  if (!first)
    return std::unexpected(first.error());
  return improve_pending_schedule(phase, *std::move(first));
}

LoweringResult<PhysicalExchangePhase>
schedule_exchange_problem(std::uint16_t tile_count, const ExchangeScheduleProblem &problem,
                          const FirstScheduleStrategy &strategy) {
  // The tile count and the transfers are checked here, before any strategy is looked at.
  auto inputs = phase_inputs(tile_count, problem);
  if (!inputs)
    return std::unexpected(inputs.error());
  return schedule_inputs(*std::move(inputs), problem.phase, strategy);
}

LoweringResult<PhysicalExchangePhase>
schedule_exchange_problem_with_priority(std::uint16_t tile_count,
                                        const ExchangeScheduleProblem &problem,
                                        std::uint8_t schedule_mode, std::uint32_t stream_words) {
  auto inputs = phase_inputs(tile_count, problem);
  if (!inputs)
    return std::unexpected(inputs.error());
  // The mode is converted only after the inputs are valid. A bad transfer is therefore reported
  // even when the mode or the wave size is also bad.
  const auto strategy = strategy_of_mode(schedule_mode, stream_words);
  if (!strategy)
    return std::unexpected(strategy.error());
  return schedule_inputs(*std::move(inputs), problem.phase, *strategy);
}

LoweringResult<PhysicalExchangePhase> finish_phase(PhaseInputs inputs, std::uint32_t phase,
                                                   ImprovedSchedule improved) {
  // The tile count is copied out before the call. That call moves the receive bases out of
  // `inputs`, and the order in which arguments are evaluated would otherwise not be fixed.
  const std::uint16_t tile_count = inputs.problem().tile_count;
  return finish_exchange_run(tile_count, phase, std::move(inputs).take_receive_bases(),
                             std::move(improved));
}

} // namespace vexa_codegen::exchange
