// One exchange phase being placed on the cycle timeline, transfer by
// transfer, in an order the caller chooses (greedy, or an order search's).
// It owns the phase program builder, in which every placed transfer becomes
// sender and receiver instructions, and the scheduler's bookkeeping: when each
// tile's sending and receiving sides become free, which memory elements are
// busy when, every tile's activities, the placement order and, per transfer,
// where it was placed and which earlier transfer bound its start.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codegen/exchange/hazards/memory_history.hpp"
#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/phase_context.hpp"
#include "codegen/exchange/result/exchange_activity.hpp"
#include "codegen/exchange/schedule/incremental_validation.hpp"
#include "exchange/builder/phase_program_builder.hpp"

namespace vexa_codegen::exchange {

struct TransferPlacement {
  // The transfer that last occupied the binding endpoint before this one.
  std::optional<std::uint32_t> binding_predecessor;
  std::uint32_t start = 0;  // send start of the committed timing
  std::uint32_t finish = 0; // the latest of the send end and every payload end
  std::uint16_t binding_tile = 0;

  friend bool operator==(const TransferPlacement &, const TransferPlacement &) = default;
};

// The cycles from which a tile's sending side and its receiving side are free.
struct TileFrontier {
  std::uint32_t send_free = 0;
  std::uint32_t receive_free = 0;

  friend bool operator==(const TileFrontier &, const TileFrontier &) = default;
};

// The last transfers that used one tile: as sender or paired partner, and as
// receiver. One entry per tile, owned by the caller of `append` for one
// materialisation.
struct AppendEndpoint {
  std::optional<std::uint32_t> last_sender;
  std::optional<std::uint32_t> last_receiver;
};
using AppendState = std::vector<AppendEndpoint>;

// One transfer to place: which, from when, and whether to prove it.
struct AppendRequest {
  std::uint32_t transfer = 0;
  // The latest finish among the transfer's predecessors, all placed.
  std::uint32_t ready = 0;
  IncrementalValidation validation = IncrementalValidation::Off;
};

struct MaterializedSchedule {
  vexa_exchange::PhaseProgramBuilder builder;
  std::vector<TileFrontier> tile_frontier;
  std::vector<hazards::TileMemorySchedule> tile_memory;
  std::vector<std::vector<ExchangeActivity>> activities;
  std::vector<std::vector<std::uint32_t>> sends;
  std::vector<std::uint32_t> order;
  std::vector<std::optional<TransferPlacement>> placements;
  // The builder's event cycles once every transfer is placed; 0 before.
  std::uint32_t horizon = 0;

  // An empty schedule for `tile_count` tiles whose builder's validation
  // budget is sized from the transfers' senders and receivers.
  static MaterializedSchedule create(std::uint16_t tile_count,
                                     std::span<const PendingTransfer> transfers);

  // The validation budget `create` gives the builder.
  static std::uint64_t validation_budget(std::uint16_t tile_count,
                                         std::span<const PendingTransfer> transfers);

  // Places the requested transfer of `phase` at its earliest legal,
  // hazard-free offset from its ready cycle and returns its finish cycle. On
  // error the schedule is partly updated and must be discarded.
  LoweringResult<std::uint32_t> append(const PhaseContext &phase, const AppendRequest &request,
                                       AppendState &state);
};

} // namespace vexa_codegen::exchange
