// The width path of a phase's runs (`--select-widths`): every run goes
// through the production entry point, the recipe cache, which also chooses
// between ordinary and paired transfers. Before the runs the phase is
// prepared as the options ask: with `--replay-cache` the cache learns the
// phase once, untimed, so that the runs measure replay; with `--relocate-by`
// the runs then see every address moved.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "bench/arguments.hpp"
#include "bench/context_error.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"
#include "codegen/exchange/reuse/exchange_schedule_cache.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace replaykit {

// A copy of `problem` in which every source address and then every
// destination address, transfer by transfer, is moved up by `bytes`. Fails
// with "relocated address overflow" when an address would pass 32 bits.
std::expected<vexa_codegen::exchange::ExchangeScheduleProblem, ContextError>
relocated_problem(const vexa_codegen::exchange::ExchangeScheduleProblem &problem,
                  std::uint32_t bytes);

class WidthPath {
public:
  // A fresh cache for the phase, filled by one validated run on the selected
  // problem when replaying, and the working problem, relocated when asked.
  static std::expected<WidthPath, ContextError>
  prepare(const Arguments &args, std::uint16_t tile_count,
          const vexa_codegen::exchange::ExchangeScheduleProblem &selected);

  const vexa_codegen::exchange::ExchangeScheduleProblem &working_problem() const {
    return relocated_ ? *relocated_ : *selected_;
  }

  // One scheduler/codegen run. Unless replaying, the cache is emptied first,
  // so that the run selects widths from scratch; the caller times both.
  vexa_codegen::exchange::LoweringResult<vexa_codegen::exchange::PhysicalExchangePhase> run();

  // The problem as the last successful run scheduled it, with the widths it
  // chose; the working problem before any run.
  const vexa_codegen::exchange::ExchangeScheduleProblem &scheduled_problem() const {
    return scheduled_ ? *scheduled_ : working_problem();
  }

private:
  WidthPath(std::uint16_t tile_count, bool replay,
            const vexa_codegen::exchange::ExchangeScheduleProblem &selected)
      : selected_(&selected), tile_count_(tile_count), replay_(replay) {}

  const vexa_codegen::exchange::ExchangeScheduleProblem *selected_;
  std::optional<vexa_codegen::exchange::ExchangeScheduleProblem> relocated_;
  std::optional<vexa_codegen::exchange::ExchangeScheduleProblem> scheduled_;
  vexa_codegen::exchange::reuse::ExchangeScheduleCache cache_;
  std::uint16_t tile_count_;
  bool replay_;
};

} // namespace replaykit
