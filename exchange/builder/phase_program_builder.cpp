// Creating the builder, the timing of a placement, committing placements and
// finishing the phase into checked programs.
#include "exchange/builder/phase_program_builder.hpp"

#include <algorithm>
#include <utility>

#include "exchange/builder/tile_program_check.hpp"
#include "exchange/words/cycle_arithmetic.hpp"

namespace vexa_exchange {

PhaseProgramBuilder PhaseProgramBuilder::create(std::uint16_t tile_count) {
  return PhaseProgramBuilder(tile_count);
}

PhaseProgramBuilder &PhaseProgramBuilder::with_validation_budget(std::uint64_t budget) & {
  budget_.emplace(budget);
  return *this;
}

// The rvalue overload lets a chain on a temporary, such as create(n).with_validation_budget(b),
// hand the configured builder on by move.
PhaseProgramBuilder &&PhaseProgramBuilder::with_validation_budget(std::uint64_t budget) && {
  budget_.emplace(budget);
  return std::move(*this);
}

std::optional<std::uint64_t> PhaseProgramBuilder::remaining_validation_budget() const {
  if (!budget_)
    return std::nullopt;
  return budget_->remaining();
}

ExchangeResult<PhaseTransferTiming>
PhaseProgramBuilder::transfer_timing_at(const RoutedTransfer &transfer,
                                        std::uint32_t offset) const {
  PhaseTransferTiming timing;
  if (auto written = transfer_timing_into(transfer, offset, timing); !written)
    return std::unexpected(written.error());
  return timing;
}

ExchangeResult<void> PhaseProgramBuilder::transfer_timing_into(const RoutedTransfer &transfer,
                                                               std::uint32_t offset,
                                                               PhaseTransferTiming &timing) const {
  const std::uint16_t sender = transfer.sender;
  const std::span<const std::uint16_t> receivers = transfer.receivers;
  const MulticastPlan &plan = transfer.plan;
  const std::uint32_t length = transfer.length;
  // The shape check and the horizon overflow check both run before `timing` is written, so those
  // failures leave it as the caller passed it.
  if (auto shape = check_transfer_shape(tiles_.size(), sender, receivers, plan); !shape)
    return std::unexpected(shape.error());
  const auto send_horizon =
      add_cycles(offset, plan.sender_horizon(), "sender event horizon overflow");
  if (!send_horizon)
    return std::unexpected(send_horizon.error());

  // The payload lies inside the sender row, so its ends cannot overflow.
  timing.send_start = offset + plan.payload_start();
  timing.send_end = offset + plan.payload_end();
  timing.send_horizon = *send_horizon;
  // The overall horizon starts at the sender's and is raised to each receiver's, so it is the
  // latest of them: a sender at 120 with receivers at 110 and 150 gives 150.
  timing.horizon = *send_horizon;
  // clear keeps each list's capacity, so the reserve calls below allocate only when this transfer
  // has more receivers than a list has held before.
  timing.payload_starts.clear();
  timing.payload_ends.clear();
  timing.receive_horizons.clear();
  timing.payload_starts.reserve(receivers.size());
  timing.payload_ends.reserve(receivers.size());
  timing.receive_horizons.reserve(receivers.size());
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    if (receivers[i] >= tiles_.size())
      return std::unexpected(ExchangeError::tile(receivers[i]));
    // Receiver i is timed with the plan's i-th receive timing and that tile's current last
    // receive, so the result depends on what is already placed on the tile.
    const auto window = scheduled_receive_window(plan.receivers()[i], offset, length,
                                                 tiles_[receivers[i]].last_receive());
    if (!window)
      return std::unexpected(window.error());
    timing.payload_starts.push_back(window->payload_start);
    timing.payload_ends.push_back(window->payload_end);
    timing.receive_horizons.push_back(window->horizon);
    timing.horizon = std::max(timing.horizon, window->horizon);
  }
  return {};
}

ExchangeResult<void> PhaseProgramBuilder::reserve_tiles(PreparedTransfer &prepared,
                                                        std::uint16_t sender,
                                                        std::span<const std::uint16_t> reserved,
                                                        std::uint32_t horizon) const {
  for (std::size_t i = 0; i < reserved.size(); ++i) {
    const std::uint16_t tile = reserved[i];
    // A reserved tile equal to the sender or to an earlier entry is refused; for example, reserved
    // {5, 5} fails on its second entry.
    if (tile == sender || std::ranges::find(reserved.first(i), tile) != reserved.first(i).end())
      return std::unexpected(ExchangeError::duplicate_tile());
    // A tile the transfer already touches is updated on its prepared schedule, so both changes
    // land together. Any other tile is copied from tiles_, which stays untouched until the commit.
    TileProgramSchedule *schedule = prepared.find(tile);
    if (!schedule) {
      if (tile >= tiles_.size())
        return std::unexpected(ExchangeError::tile(tile));
      schedule = &prepared.schedules.emplace_back(tile, tiles_[tile]).second;
    }
    // The horizon is part of what a tile encodes, so its cached encoding is dropped before the
    // floor and horizon are raised.
    schedule->invalidate_encoding();
    schedule->raise_send_floor(horizon);
    schedule->raise_horizon(horizon);
  }
  return {};
}

ExchangeResult<PhaseTransferTiming>
PhaseProgramBuilder::append_transfer_at(const RoutedTransfer &transfer, std::uint32_t offset) {
  const auto &[sender, reserved, receivers, plan, length] = transfer;
  auto timing = transfer_timing_at(transfer, offset);
  if (!timing)
    return timing;

  // The staged placement is taken out whether or not it matches, so nothing stays staged after any
  // append, even a failed one.
  std::optional<StagedTransfer> staged = std::exchange(staged_, std::nullopt);
  // Only an identical sender, receivers, plan, offset and length reuse the proven schedules.
  // Anything else is prepared afresh with EncodingCheck::Skip, without the encoding proof or a
  // budget charge.
  ExchangeResult<PreparedTransfer> prepared =
      staged && staged->matches(sender, receivers, plan, offset, length)
          ? ExchangeResult<PreparedTransfer>(std::move(staged->prepared))
          : prepare_transfer_at(tiles_, sender, receivers, plan, offset, length,
                                EncodingCheck::Skip);
  if (!prepared)
    return std::unexpected(prepared.error());
  // Reserving uses the horizon over the sender and every receiver, so the reserved tiles stay busy
  // until the whole transfer is done.
  if (auto reserved_ok = reserve_tiles(*prepared, sender, reserved, timing->horizon); !reserved_ok)
    return std::unexpected(reserved_ok.error());

  // Every step above worked on copies, so a failure there leaves tiles_ as it was; only here do
  // the prepared schedules replace the builder's.
  for (auto &[tile, schedule] : prepared->schedules)
    tiles_[tile] = std::move(schedule);
  return timing;
}

std::uint32_t PhaseProgramBuilder::event_cycles() const {
  std::uint32_t cycles = 0;
  for (const TileProgramSchedule &tile : tiles_)
    cycles = std::max(cycles, tile.horizon());
  return cycles;
}

ExchangeResult<FinishedPhase> PhaseProgramBuilder::finish() const {
  FinishedPhase phase;
  phase.programs.resize(tiles_.size());
  phase.tile_horizons.reserve(tiles_.size());
  for (std::size_t index = 0; index < tiles_.size(); ++index) {
    const TileProgramSchedule &tile = tiles_[index];
    phase.tile_horizons.push_back(tile.horizon());
    phase.horizon = std::max(phase.horizon, tile.horizon());
    // A tile whose horizon is 0 is neither encoded nor checked, and its program entry stays as
    // resize left it.
    if (tile.horizon() == 0)
      continue;
    const auto encoding = tile.encoded();
    if (!encoding)
      return std::unexpected(encoding.error());
    std::vector<std::uint32_t> words = (*encoding)->program_words();
    const auto tile_number = static_cast<std::uint16_t>(index);
    // The first tile whose words fail the check against its schedule ends the finish with that
    // error.
    if (auto checked = diagnostic::validate_tile_program(tile_number, tile, words); !checked)
      return std::unexpected(checked.error());
    phase.programs[index] = std::move(words);
  }
  return phase;
}

} // namespace vexa_exchange
