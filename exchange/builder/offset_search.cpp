// The builder's search for the earliest offset at which a transfer fits.
//
// Each pass raises the candidate offset to the first one its rules allow on
// the tiles it looks at; since raising the offset for one tile can break a
// rule on another, the passes repeat until none of them moves the offset.
// The full search then proves the candidate encodable on copies of the
// touched tiles, moving on by one cycle when the only fault is SENDPICP
// alignment, which a different offset usually cures.
#include "exchange/builder/phase_program_builder.hpp"

#include <algorithm>

#include "exchange/builder/placement_rules.hpp"
#include "exchange/words/cycle_arithmetic.hpp"
#include "runtime/checked.hpp"

namespace vexa_exchange {

namespace {

constexpr std::string_view send_offset_overflow = "send offset overflow";
constexpr std::string_view receive_offset_overflow = "receive offset overflow";

ExchangeResult<std::uint32_t> next_offset(std::uint32_t offset, std::string_view context) {
  return add_cycles(offset, 1, context);
}

} // namespace

ExchangeResult<std::uint32_t>
PhaseProgramBuilder::first_candidate(std::uint16_t sender, std::span<const std::uint16_t> receivers,
                                     const MulticastPlan &plan, std::uint32_t min_offset) const {
  if (auto shape = check_transfer_shape(tiles_.size(), sender, receivers, plan); !shape)
    return std::unexpected(shape.error());
  const std::uint32_t floor = tiles_[sender].send_floor();
  const std::uint32_t start = plan.payload_start();
  return std::max(min_offset, floor > start ? floor - start : 0);
}

ExchangeResult<void> PhaseProgramBuilder::raise_for_sender(const TileProgramSchedule &sender,
                                                           const MulticastPlan &plan,
                                                           std::uint32_t &offset) const {
  for (;;) {
    const auto start = add_cycles(offset, plan.payload_start(), send_offset_overflow);
    if (!start)
      return std::unexpected(start.error());
    const auto end = add_cycles(offset, plan.payload_end(), send_offset_overflow);
    if (!end)
      return std::unexpected(end.error());
    const std::size_t next = first_message_ending_after(sender, *start);
    if (next < sender.senders().len() && sender.senders()[next].start < *end) {
      // That message ends after the new start, so this moves forward: past
      // it and every later message that leaves too short a gap before the
      // next, which moving one message at a time would step over in turn.
      const std::size_t run_end = end_of_busy_run(sender, next, plan.payload_cycles());
      offset = sender.senders()[run_end].end - plan.payload_start();
      continue;
    }
    if (control_at_send_start(sender, *start)) {
      const auto moved = next_offset(offset, send_offset_overflow);
      if (!moved)
        return std::unexpected(moved.error());
      offset = *moved;
      continue;
    }
    return {};
  }
}

ExchangeResult<void>
PhaseProgramBuilder::raise_for_reserved(std::span<const std::uint16_t> reserved,
                                        std::uint32_t &offset) const {
  for (const std::uint16_t tile : reserved) {
    if (tile >= tiles_.size())
      return std::unexpected(ExchangeError::tile(tile));
    offset = std::max(offset, reserved_tile_floor(tiles_[tile]));
  }
  return {};
}

ExchangeResult<void>
PhaseProgramBuilder::raise_for_receivers(std::span<const std::uint16_t> receivers,
                                         const MulticastPlan &plan, std::uint32_t length,
                                         std::uint32_t &offset) const {
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    if (receivers[i] >= tiles_.size())
      return std::unexpected(ExchangeError::tile(receivers[i]));
    const TileProgramSchedule &tile = tiles_[receivers[i]];
    const ReceiveRowTiming &row = plan.receivers()[i];
    const auto floor = receive_continuation_floor(row, tile.last_receive());
    if (!floor)
      return std::unexpected(floor.error());
    offset = std::max(offset, *floor);
    for (;;) {
      const auto window = scheduled_receive_window(row, offset, length, tile.last_receive());
      if (!window)
        return std::unexpected(window.error());
      if (!window_collides(tile, row, *window))
        break;
      const auto moved = next_offset(offset, receive_offset_overflow);
      if (!moved)
        return std::unexpected(moved.error());
      offset = *moved;
    }
  }
  return {};
}

ExchangeResult<std::uint32_t>
PhaseProgramBuilder::settle_offset(std::uint16_t sender, std::span<const std::uint16_t> reserved,
                                   std::span<const std::uint16_t> receivers,
                                   const MulticastPlan &plan, std::uint32_t length,
                                   std::uint32_t offset) const {
  for (;;) {
    const std::uint32_t pass_start = offset;
    if (auto raised = raise_for_sender(tiles_[sender], plan, offset); !raised)
      return std::unexpected(raised.error());
    if (auto raised = raise_for_reserved(reserved, offset); !raised)
      return std::unexpected(raised.error());
    if (auto raised = raise_for_receivers(receivers, plan, length, offset); !raised)
      return std::unexpected(raised.error());
    if (offset == pass_start)
      return offset;
  }
}

ExchangeResult<std::uint32_t>
PhaseProgramBuilder::earliest_transfer_offset_deferred(const RoutedTransfer &transfer,
                                                       std::uint32_t min_offset) const {
  const auto &[sender, reserved, receivers, plan, length] = transfer;
  const auto start = first_candidate(sender, receivers, plan, min_offset);
  if (!start)
    return start;
  return settle_offset(sender, reserved, receivers, plan, length, *start);
}

ExchangeResult<std::uint32_t>
PhaseProgramBuilder::earliest_transfer_offset(const RoutedTransfer &transfer,
                                              std::uint32_t min_offset) {
  const auto &[sender, reserved, receivers, plan, length] = transfer;
  auto candidate = first_candidate(sender, receivers, plan, min_offset);
  for (;;) {
    if (!candidate)
      return candidate;
    candidate = settle_offset(sender, reserved, receivers, plan, length, *candidate);
    if (!candidate)
      return candidate;
    const auto proven = prove_encodable_at(sender, receivers, plan, *candidate, length);
    if (!proven)
      return std::unexpected(proven.error());
    if (*proven)
      return candidate;
    candidate = next_offset(*candidate, receive_offset_overflow);
  }
}

ExchangeResult<void>
PhaseProgramBuilder::charge_validation(std::uint16_t sender,
                                       std::span<const std::uint16_t> receivers) const {
  if (!budget_)
    return {};
  // Encoding a tile resumes from a checkpoint but is bounded by its whole
  // history: messages plus events plus the final `Return`. A sender that
  // also receives is charged twice, once per role.
  std::uint64_t cost = 0;
  const auto charge_tile = [&](std::uint16_t tile) {
    if (tile >= tiles_.size())
      return false;
    const TileProgramSchedule &schedule = tiles_[tile];
    const std::uint64_t history = schedule.senders().len() + schedule.receives().len();
    cost =
        vexa_runtime::saturating_add(cost, vexa_runtime::saturating_add<std::uint64_t>(history, 1));
    return true;
  };
  if (!charge_tile(sender))
    return std::unexpected(ExchangeError::tile(sender));
  for (const std::uint16_t receiver : receivers)
    if (!charge_tile(receiver))
      return std::unexpected(ExchangeError::tile(receiver));
  if (!budget_->try_charge(cost))
    return std::unexpected(ExchangeError::validation_budget_exceeded());
  return {};
}

ExchangeResult<bool> PhaseProgramBuilder::prove_encodable_at(
    std::uint16_t sender, std::span<const std::uint16_t> receivers, const MulticastPlan &plan,
    std::uint32_t offset, std::uint32_t length) {
  if (staged_ && staged_->matches(sender, receivers, plan, offset, length))
    return true;
  if (auto charged = charge_validation(sender, receivers); !charged)
    return std::unexpected(charged.error());
  staged_.reset();
  auto prepared =
      prepare_transfer_at(tiles_, sender, receivers, plan, offset, length, EncodingCheck::Encode);
  if (!prepared) {
    if (prepared.error().is_instruction_alignment())
      return false;
    return std::unexpected(prepared.error());
  }
  staged_ = StagedTransfer{
      .receivers = {receivers.begin(), receivers.end()},
      .receiver_rows = {plan.receiver_rows().begin(), plan.receiver_rows().end()},
      .sender_row = plan.sender_row(),
      .sender = sender,
      .prepared = *std::move(prepared),
      .offset = offset,
      .length = length,
  };
  return true;
}

} // namespace vexa_exchange
