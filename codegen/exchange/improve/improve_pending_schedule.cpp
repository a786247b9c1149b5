// Every accepted proposal strictly lowers the horizon, so the loop ends. At
// most two complete schedules are alive at once: the incumbent and the
// candidate being judged, which is dropped as soon as it loses.
#include "codegen/exchange/improve/improve_pending_schedule.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "codegen/exchange/bounds/endpoint_lower_bound.hpp"
#include "codegen/exchange/improve/order/critical_neighborhood.hpp"
#include "codegen/exchange/improve/order/matching_wave_order.hpp"
#include "codegen/exchange/schedule/materialize_schedule_order.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {
namespace {

// Runs `step`, adding its duration to `*total` when tracing.
template <typename Step>
auto timed(ImprovementTrace *trace, std::chrono::nanoseconds ImprovementTrace::*total,
           Step &&step) {
  if (!trace)
    return step();
  const auto start = process_cpu_time();
  auto result = step();
  trace->*total += process_cpu_time() - start;
  return result;
}

class Improvement {
public:
  Improvement(const PhaseContext &phase, MaterializedSchedule initial, ImprovementTrace *trace)
      : phase_(phase), problem_(phase.problem),
        trace_(trace), result_{.schedule = std::move(initial),
                               .strategy = ImprovementStrategy::FullDuplex,
                               .neighborhood_improvements = 0,
                               .initial_horizon = 0,
                               .endpoint_lower_bound = endpoint_work_lower_bound(
                                   problem_.transfers, problem_.tile_count)} {
    result_.initial_horizon = result_.schedule.horizon;
  }

  ImprovedSchedule run() && {
    try_matching_waves();
    while (try_neighborhood_repair()) {
    }
    return std::move(result_);
  }

private:
  // A materialisation error only means the proposal is not usable.
  std::optional<MaterializedSchedule> materialize(std::span<const std::uint32_t> order) {
    auto schedule = timed(trace_, &ImprovementTrace::materialization, [&] {
      return materialize_schedule_order(phase_, order, IncrementalValidation::Off);
    });
    if (trace_)
      ++trace_->materializations;
    if (!schedule)
      return std::nullopt;
    return std::move(*schedule);
  }

  // Replaces the incumbent when `candidate` is strictly shorter.
  bool accept_if_shorter(std::optional<MaterializedSchedule> candidate,
                         ImprovementStrategy strategy) {
    if (!candidate || candidate->horizon >= result_.schedule.horizon)
      return false;
    result_.schedule = std::move(*candidate);
    result_.strategy = strategy;
    return true;
  }

  void try_matching_waves() {
    const auto order = timed(trace_, &ImprovementTrace::matching_order, [&] {
      return order::point_to_point_matching_wave_order(problem_, result_.schedule.order);
    });
    if (order)
      accept_if_shorter(materialize(*order), ImprovementStrategy::MatchingWaves);
  }

  // The broader repair may give up at its work budget; the local one always
  // proposes an order.
  std::vector<std::uint32_t> propose() {
    return timed(trace_, &ImprovementTrace::neighborhood_order, [&] {
      if (trace_)
        ++trace_->neighborhood_proposals;
      if (auto broader = order::critical_neighborhood_order(problem_, result_.schedule,
                                                            order::RepairScope::Broader))
        return std::move(*broader);
      if (trace_)
        ++trace_->local_retries;
      auto local =
          order::critical_neighborhood_order(problem_, result_.schedule, order::RepairScope::Local);
      VEXA_INVARIANT(local.has_value(), "local repair has no work limit");
      return std::move(*local);
    });
  }

  bool try_neighborhood_repair() {
    const auto order = propose();
    if (std::ranges::equal(order, result_.schedule.order))
      return false;
    if (!accept_if_shorter(materialize(order), ImprovementStrategy::CriticalNeighborhood))
      return false;
    ++result_.neighborhood_improvements;
    return true;
  }

  PhaseContext phase_;
  const SchedulingProblem &problem_;
  ImprovementTrace *trace_;
  ImprovedSchedule result_;
};

} // namespace

ImprovedSchedule improve_pending_schedule(const PhaseContext &phase, MaterializedSchedule initial,
                                          ImprovementTrace *trace) {
  return Improvement(phase, std::move(initial), trace).run();
}

} // namespace vexa_codegen::exchange
