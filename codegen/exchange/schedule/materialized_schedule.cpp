// Placement of one transfer at a time: the binding endpoint, the payload and
// loopback checks, the route with its patched rows, the hazard-free offset,
// the commit in the builder, and the bookkeeping the schedulers read back
// (frontiers, histories, activities, order and placements).
#include "codegen/exchange/schedule/materialized_schedule.hpp"

#include <algorithm>

#include "codegen/exchange/schedule/memory_safe_offset.hpp"
#include "codegen/exchange/schedule/transfer_route.hpp"
#include "runtime/checked.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {
namespace {

using vexa_exchange::PhaseTransferTiming;
using vexa_runtime::saturating_add;
using vexa_runtime::saturating_mul;

// The least budget validation_budget returns; the four-transfer phase in the tests weighs 50, and
// 4 × 50 gives 200, so it gets this floor.
constexpr std::uint64_t validation_budget_floor = 0x20000000;

// The endpoint chosen by binding_endpoint and the last transfer that used it on the side its tile
// number selects; predecessor is empty when no transfer did.
struct Binding {
  std::uint16_t tile = 0;
  std::optional<std::uint32_t> predecessor;
};

// The endpoint whose frontier bounds the transfer's start: the latest one,
// the smallest tile among equals, or the source when the predecessors'
// finish is later than every endpoint. The predecessor follows the tile's
// number: a tile that is the source or partner reports its last sender even
// when its receiving side was the latest.
Binding binding_endpoint(const MaterializedSchedule &schedule, const PendingTransfer &transfer,
                         std::uint32_t ready, const AppendState &state) {
  // Starts from the source's sending side; a candidate replaces it only when its free cycle is
  // strictly later, or equal and on a smaller tile, so ties go to the lowest tile number.
  std::uint16_t tile = transfer.source;
  std::uint32_t cycle = schedule.tile_frontier[transfer.source].send_free;
  const auto consider = [&](std::uint16_t candidate, std::uint32_t candidate_cycle) {
    if (candidate_cycle > cycle || (candidate_cycle == cycle && candidate < tile)) {
      tile = candidate;
      cycle = candidate_cycle;
    }
  };
  // A paired partner is weighed by send_free, the side advance_frontiers moves to send_horizon
  // when the tile partners a send.
  if (transfer.partner)
    consider(*transfer.partner, schedule.tile_frontier[*transfer.partner].send_free);
  for (const ExchangeScheduleDestination &destination : transfer.destinations)
    consider(destination.tile, schedule.tile_frontier[destination.tile].receive_free);
  // When every endpoint frees before ready, the predecessors bind and the source is named; with
  // all frontiers 0 and ready 50 the source wins even over a destination with a lower tile number.
  if (cycle < ready)
    tile = transfer.source;
  // Only the tile number decides the side: a destination that is also the source reports
  // last_sender even when its receive_free won.
  const bool sends = tile == transfer.source || (transfer.partner && tile == *transfer.partner);
  return {tile, sends ? state[tile].last_sender : state[tile].last_receiver};
}

// A destination on the source tile must write elements its reads leave
// alone, and a transfer cannot loop back as its only destination.
bool loops_back_into_its_reads(const PendingTransfer &transfer) {
  // A lone destination on the source tile is refused before any element is compared.
  if (transfer.destinations.size() == 1 && transfer.destinations.front().tile == transfer.source)
    return true;
  // Otherwise each destination on the source tile is walked element by element over its words,
  // each element looked up by binary_search, which needs source_elements sorted.
  return std::ranges::any_of(transfer.destinations, [&](const ExchangeScheduleDestination &d) {
    if (d.tile != transfer.source)
      return false;
    const hazards::MemoryElementWalk written(d.address, transfer.words);
    return std::ranges::any_of(written, [&](hazards::ExchangeMemoryElement element) {
      return std::ranges::binary_search(transfer.source_elements, element);
    });
  });
}

LoweringResult<void> check_payload(const PendingTransfer &transfer) {
  // An empty read set or zero words fails first, so the loopback walk only sees nonempty payloads.
  if (transfer.source_elements.empty() || transfer.words == 0)
    return std::unexpected(ExchangeLoweringError::unaligned_payload());
  if (loops_back_into_its_reads(transfer))
    return std::unexpected(ExchangeLoweringError::invariant(
        "multicast loopback requires separate source and destination memory elements"));
  // Paired64 needs an even word count: 5 words fails here with the same error as an empty payload,
  // while 64 passes.
  if (transfer.width == ExchangeItemWidth::Paired64 && transfer.words % 2 != 0)
    return std::unexpected(ExchangeLoweringError::unaligned_payload());
  return {};
}

// A payload that lands after the send ends extends the finish; with send_end 100 and payload ends
// 120 and 90, the finish is 120.
std::uint32_t finish_of(const PhaseTransferTiming &timing) {
  std::uint32_t finish = timing.send_end;
  for (const std::uint32_t end : timing.payload_ends)
    finish = std::max(finish, end);
  return finish;
}

// Fills only the fields every kind shares; callers set start, end, memory_end and address per
// activity.
ExchangeActivity activity_of(const PendingTransfer &transfer, std::uint32_t index,
                             ExchangeActivityKind kind) {
  ExchangeActivity activity;
  activity.transfer = index;
  activity.words = transfer.words;
  activity.receivers = static_cast<std::uint16_t>(transfer.destinations.size());
  activity.kind = kind;
  activity.width = transfer.width;
  return activity;
}

// One committed transfer, as the bookkeeping after the commit reads it.
struct Placed {
  const PendingTransfer &transfer;
  std::uint32_t index = 0;
  std::optional<std::uint16_t> partner;
  const PhaseTransferTiming &timing;
};

// The source's reads and every destination's writes, over the committed
// timing; the partner records nothing.
void record_histories(MaterializedSchedule &schedule, const Placed &placed) {
  const PendingTransfer &transfer = placed.transfer;
  // Source reads stay busy until send_horizon, the send's memory end, not until send_end.
  schedule.tile_memory[transfer.source].reads.record(
      transfer.source_elements, placed.timing.send_start, placed.timing.send_horizon);
  // The timing's per-destination vectors follow the order of transfer.destinations; append checks
  // only payload_starts for that length.
  for (std::size_t i = 0; i < transfer.destinations.size(); ++i) {
    const ExchangeScheduleDestination &destination = transfer.destinations[i];
    schedule.tile_memory[destination.tile].writes.record(
        hazards::MemoryElementWalk(destination.address, transfer.words),
        placed.timing.payload_starts[i], placed.timing.receive_horizons[i]);
  }
}

// The send, the partner's busy time and every receive, in that order.
void record_activities(MaterializedSchedule &schedule, const Placed &placed) {
  const PendingTransfer &transfer = placed.transfer;
  const PhaseTransferTiming &timing = placed.timing;
  // Send and partner activities carry only the first source address, even for a transfer that
  // reads several.
  const std::uint32_t first_address = transfer.source_addresses.front();
  ExchangeActivity send = activity_of(transfer, placed.index, ExchangeActivityKind::Send);
  send.start = timing.send_start;
  send.end = timing.send_end;
  send.memory_end = timing.send_horizon;
  send.address = first_address;
  schedule.activities[transfer.source].push_back(send);
  if (placed.partner) {
    // The partner shares the send's start and is busy to send_horizon, the same cycle
    // advance_frontiers gives its send_free.
    ExchangeActivity busy = activity_of(transfer, placed.index, ExchangeActivityKind::PartnerBusy);
    busy.start = timing.send_start;
    busy.end = timing.send_horizon;
    busy.memory_end = timing.send_horizon;
    busy.address = first_address;
    schedule.activities[*placed.partner].push_back(busy);
  }
  for (std::size_t i = 0; i < transfer.destinations.size(); ++i) {
    ExchangeActivity incoming = activity_of(transfer, placed.index, ExchangeActivityKind::Receive);
    incoming.start = timing.payload_starts[i];
    incoming.end = timing.payload_ends[i];
    incoming.memory_end = timing.receive_horizons[i];
    incoming.address = transfer.destinations[i].address;
    schedule.activities[transfer.destinations[i].tile].push_back(incoming);
  }
}

// Assigned, not raised: a transfer that fills an earlier gap moves a tile's
// frontier back to where that transfer ends.
void advance_frontiers(MaterializedSchedule &schedule, AppendState &state, const Placed &placed) {
  const PendingTransfer &transfer = placed.transfer;
  // The source's sending side frees at send_end while the partner's frees at send_horizon; each
  // receiver's side frees at its own payload end.
  schedule.tile_frontier[transfer.source].send_free = placed.timing.send_end;
  state[transfer.source].last_sender = placed.index;
  if (placed.partner) {
    schedule.tile_frontier[*placed.partner].send_free = placed.timing.send_horizon;
    state[*placed.partner].last_sender = placed.index;
  }
  for (std::size_t i = 0; i < transfer.destinations.size(); ++i) {
    schedule.tile_frontier[transfer.destinations[i].tile].receive_free =
        placed.timing.payload_ends[i];
    state[transfer.destinations[i].tile].last_receiver = placed.index;
  }
}

} // namespace

// Per tile with s sends and r receives, adds (s + r)(s + 3r + 1), multiplies the sum by 4 with
// every step saturating, and never returns less than validation_budget_floor; a tile sending 3 and
// receiving 1 adds 4 × 7 = 28.
std::uint64_t MaterializedSchedule::validation_budget(std::uint16_t tile_count,
                                                      std::span<const PendingTransfer> transfers) {
  std::vector<std::uint64_t> sends(tile_count, 0);
  std::vector<std::uint64_t> receives(tile_count, 0);
  for (const PendingTransfer &transfer : transfers) {
    // Every source and destination must be below tile_count, or the invariant fails before the
    // counters are indexed.
    VEXA_INVARIANT(transfer.source < tile_count, "transfer tiles fit tile count");
    ++sends[transfer.source];
    for (const ExchangeScheduleDestination &destination : transfer.destinations) {
      VEXA_INVARIANT(destination.tile < tile_count, "transfer tiles fit tile count");
      ++receives[destination.tile];
    }
  }
  std::uint64_t sum = 0;
  for (std::size_t tile = 0; tile < tile_count; ++tile) {
    const std::uint64_t s = sends[tile];
    const std::uint64_t r = receives[tile];
    const std::uint64_t weight =
        saturating_add(saturating_add(s, saturating_mul(r, std::uint64_t{3})), std::uint64_t{1});
    sum = saturating_add(sum, saturating_mul(saturating_add(s, r), weight));
  }
  return std::max(saturating_mul(sum, std::uint64_t{4}), validation_budget_floor);
}

// Every per-tile vector gets tile_count entries and placements one empty slot per transfer, so
// append indexes them directly by tile and by transfer index.
MaterializedSchedule MaterializedSchedule::create(std::uint16_t tile_count,
                                                  std::span<const PendingTransfer> transfers) {
  return MaterializedSchedule{
      .builder = vexa_exchange::PhaseProgramBuilder::create(tile_count)
                     .with_validation_budget(validation_budget(tile_count, transfers)),
      .tile_frontier = std::vector<TileFrontier>(tile_count),
      .tile_memory = std::vector<hazards::TileMemorySchedule>(tile_count),
      .activities = std::vector<std::vector<ExchangeActivity>>(tile_count),
      .sends = std::vector<std::vector<std::uint32_t>>(tile_count),
      .order = {},
      .placements = std::vector<std::optional<TransferPlacement>>(transfers.size()),
      .horizon = 0,
  };
}

LoweringResult<std::uint32_t> MaterializedSchedule::append(const PhaseContext &phase,
                                                           const AppendRequest &request,
                                                           AppendState &state) {
  // The index must be below the transfer count; request.ready is taken as given, not checked
  // against the predecessors.
  const std::uint32_t index = request.transfer;
  VEXA_INVARIANT(index < phase.problem.transfers.size(), "transfer index in range");
  const PendingTransfer &transfer = phase.problem.transfers[index];
  // Computed before anything is committed, so it reads only the frontiers and last users left by
  // earlier placements.
  const Binding binding = binding_endpoint(*this, transfer, request.ready, state);

  if (auto checked = check_payload(transfer); !checked)
    return std::unexpected(checked.error());
  const std::uint32_t items = transfer.items();

  // Routing gives the plan, the reserved resources, the destination tiles and the paired partner,
  // if any, which the offset search and the commit both use.
  const auto prepared = prepare_transfer(phase.topology, transfer, phase.receive, items);
  if (!prepared)
    return std::unexpected(prepared.error());
  // The offset search starts at request.ready and consults the builder and every tile's memory
  // history; with validation On it also proves the touched tiles encodable and skips misaligned
  // offsets.
  const auto offset =
      hazards::memory_safe_transfer_offset(builder, tile_memory,
                                           {.transfer = transfer,
                                            .plan = prepared->plan,
                                            .reserved = prepared->reserved,
                                            .destinations = prepared->destination_tiles,
                                            .items = items,
                                            .ready = request.ready,
                                            .validation = request.validation});
  if (!offset)
    return std::unexpected(offset.error());
  // Commits the transfer at the chosen offset; the timing it returns must hold one payload start
  // per destination, which the invariant below checks.
  const auto committed = builder.append_transfer_at({.sender = transfer.source,
                                                     .reserved = prepared->reserved,
                                                     .receivers = prepared->destination_tiles,
                                                     .plan = prepared->plan,
                                                     .length = items},
                                                    *offset);
  if (!committed)
    return std::unexpected(ExchangeLoweringError(committed.error()));
  VEXA_INVARIANT(committed->payload_starts.size() == transfer.destinations.size(),
                 "one receive window per destination");

  // The bookkeeping reads the committed timing: histories and activities first, then the frontiers
  // and AppendState that the next append's binding_endpoint reads.
  const Placed placed{transfer, index, prepared->partner, *committed};
  record_histories(*this, placed);
  // Each source keeps its sent transfers in placement order.
  sends[transfer.source].push_back(index);
  record_activities(*this, placed);
  advance_frontiers(*this, state, placed);

  const std::uint32_t finish = finish_of(placed.timing);
  order.push_back(index);
  // The placement pairs the committed start and finish with the binding found before the commit,
  // so binding_predecessor names an earlier transfer, never this one.
  placements[index] = TransferPlacement{.binding_predecessor = binding.predecessor,
                                        .start = placed.timing.send_start,
                                        .finish = finish,
                                        .binding_tile = binding.tile};
  return finish;
}

} // namespace vexa_codegen::exchange
