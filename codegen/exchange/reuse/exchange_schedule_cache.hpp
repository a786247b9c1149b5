// The production entry point when transfer widths are selected: a cache of
// one recipe per exchange phase. The first request for a phase optimises it
// in full (width selection) and records a recipe; a later request with the
// same shape, typically after every address was moved, replays the recipe
// and keeps the result only if the programs come out with the recorded shape.
// Anything a replay cannot handle falls back to a full optimisation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "codegen/exchange/improve/improved_schedule.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"
#include "codegen/exchange/reuse/schedule_recipe.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_codegen::exchange::reuse {

// The snapshot's phase number.
using ExchangePhaseId = std::uint32_t;

// A phase as the cache scheduled it: the transfers with their chosen widths,
// and the finished programs.
struct CachedPhaseSchedule {
  ExchangeScheduleProblem problem;
  PhysicalExchangePhase phase;
};

class ExchangeScheduleCache {
public:
  // Schedules a snapshot phase of ordinary transfers, choosing their widths.
  // Fails with `InvalidSnapshot` when the phase already has a paired
  // transfer, and with the errors of the tile count check, the topology, the
  // transfer checks, the width selection and the finishing of the programs.
  LoweringResult<CachedPhaseSchedule> schedule_problem(std::uint16_t tile_count,
                                                       const ExchangeScheduleProblem &problem);

  // The phase's chosen transfers and schedule: a replay of its recipe when
  // one fits, else a full width selection whose outcome becomes the phase's
  // recipe.
  LoweringResult<ScheduledPending> select(ExchangePhaseId phase,
                                          const vexa_exchange::Topology &topology,
                                          std::vector<PendingTransfer> transfers,
                                          std::uint16_t tile_count);

  // Forgets every recipe.
  void clear() { recipes_.clear(); }

  const std::map<ExchangePhaseId, std::shared_ptr<const ScheduleRecipe>> &recipes() const {
    return recipes_;
  }

private:
  // The replay of the phase's recipe, if there is one for these transfers
  // and it is accepted.
  std::optional<ScheduledPending> try_replay(ExchangePhaseId phase,
                                             const vexa_exchange::Topology &topology,
                                             const std::vector<PendingTransfer> &transfers,
                                             std::uint16_t tile_count, std::uint64_t fingerprint);

  // Recipes are immutable once stored; sharing them keeps a replay from
  // copying the recorded rows.
  std::map<ExchangePhaseId, std::shared_ptr<const ScheduleRecipe>> recipes_;
};

} // namespace vexa_codegen::exchange::reuse
