// What the recipe cache keeps of one full optimisation of a phase: the width
// chosen for each transfer, the placement order and the address-free shape of
// the programs. Replaying it on the same phase, possibly with every address
// moved, costs one materialisation of a fixed order instead of up to two
// optimisations with improvement searches.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/receive_configuration.hpp"
#include "codegen/exchange/reuse/normalized_rows.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_codegen::exchange::reuse {

// A replayed schedule with the transfers it places and their receive
// configuration.
struct RecipeReplay {
  std::vector<PendingTransfer> transfers;
  ReceiveConfiguration receive;
  MaterializedSchedule schedule;
};

// Why a replay was abandoned: with an error when one stopped it, without one
// when the recipe simply does not fit the transfers any more (a recorded
// paired transfer has no paired form, or the programs changed shape).
struct ReplayRejection {
  std::optional<ExchangeLoweringError> error;
};

struct ScheduleRecipe {
  // Per transfer, in transfer order, the width chosen for it.
  std::vector<ExchangeItemWidth> widths;
  // The placement order of the chosen schedule.
  std::vector<std::uint32_t> order;
  NormalizedRows rows;
  // The phase fingerprint of the transfers the optimisation started from.
  std::uint64_t fingerprint = 0;

  // Rebuilds `transfers` with the recorded widths (taking the paired form
  // from `alternatives`), materialises the recorded order and accepts the
  // result only if its programs have the recorded shape.
  std::expected<RecipeReplay, ReplayRejection>
  replay(std::span<const PendingTransfer> transfers,
         std::span<const std::optional<PendingTransfer>> alternatives,
         const vexa_exchange::Topology &topology, std::uint16_t tile_count) const;
};

} // namespace vexa_codegen::exchange::reuse
