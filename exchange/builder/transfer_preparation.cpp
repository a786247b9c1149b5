// Placing a transfer's message and receive windows on copied tile schedules.
#include "exchange/builder/transfer_preparation.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "exchange/builder/placement_rules.hpp"
#include "exchange/words/cycle_arithmetic.hpp"

namespace vexa_exchange {

namespace {

ExchangeError schedule_error(std::string_view context) { return ExchangeError::schedule(context); }

// Inserts the sender's new message, which may neither overlap the tile's
// other messages nor start where the tile applies a control.
ExchangeResult<void> place_message(TileProgramSchedule &tile, const MulticastPlan &plan,
                                   std::uint32_t offset) {
  const auto horizon = add_cycles(offset, plan.sender_horizon(), "sender event horizon overflow");
  if (!horizon)
    return std::unexpected(horizon.error());
  // The payload lies inside the row, so neither end can overflow.
  const ScheduledSenderRow message{plan.sender_row(), offset + plan.payload_start(),
                                   offset + plan.payload_end()};
  const std::size_t index = first_message_starting_after(tile, message.start);
  const auto &senders = tile.senders();
  if ((index > 0 && senders[index - 1].end > message.start) ||
      (index < senders.len() && senders[index].start < message.end))
    return std::unexpected(schedule_error("overlapping outgoing messages"));
  if (control_at_send_start(tile, message.start))
    return std::unexpected(schedule_error("unencodable initial send control"));
  tile.insert_sender(index, message);
  tile.raise_horizon(*horizon);
  return {};
}

// Removes the previous receive's controls that the new window takes over.
void remove_superseded(TileProgramSchedule &tile, const ReceiveRowTiming &row,
                       const ScheduledReceiverWindow &window, const LastReceive &last) {
  const std::uint32_t from =
      last.has_paired_end ? std::min(last.paired_end, last.stream_end) : last.stream_end;
  const std::uint32_t to =
      last.has_paired_end ? std::max(last.paired_end, last.stream_end) : last.stream_end;
  std::size_t index = first_receive_at_or_after(tile, from);
  while (index < tile.receives().len() && tile.receives()[index].time <= to) {
    if (supersedes(row, window, last, tile.receives()[index]))
      tile.remove_receive(index);
    else
      ++index;
  }
}

// The format start marker a row sets at its paired start, if any.
std::optional<ReceiveEvent> format_start(const ReceiveRowTiming &row) {
  if (!row.paired_start)
    return std::nullopt;
  for (const ReceiveEvent &event : row.events)
    if (event.kind == ReceiveEventKind::PairedFormat && event.time == *row.paired_start)
      return event;
  return std::nullopt;
}

ExchangeResult<LastReceive> summarize_receive(const ReceiveRowTiming &row,
                                              const ScheduledReceiverWindow &window,
                                              std::uint32_t offset, std::uint32_t length) {
  LastReceive last;
  if (const auto start = format_start(row)) {
    last.format_active = true;
    last.format_value = layout::pic_value_low.get(start->value());
  }
  if (row.paired_end) {
    const auto paired_end = add_cycles(offset, *row.paired_end, "receive offset overflow");
    if (!paired_end)
      return std::unexpected(paired_end.error());
    last.has_paired_end = true;
    last.paired_end = *paired_end;
  }
  if (window.address) {
    const std::uint32_t item_bytes = row.paired ? 8 : 4;
    const auto bytes = vexa_runtime::checked_mul(length, item_bytes);
    const auto next = bytes ? vexa_runtime::checked_add(*window.address, *bytes) : std::nullopt;
    if (!next)
      return std::unexpected(schedule_error("receive address overflow"));
    last.has_next_address = true;
    last.next_address = *next;
  }
  last.stream_end = window.stream_end;
  last.payload_end = window.payload_end;
  last.paired = row.paired;
  return last;
}

// Adds one receiver row's window to the tile, taking over the previous
// receive's controls where the new one continues it.
ExchangeResult<void> place_receive(TileProgramSchedule &tile, const ReceiveRowTiming &row,
                                   std::uint32_t offset, std::uint32_t length) {
  const std::optional<LastReceive> last = tile.last_receive();
  const auto window = scheduled_receive_window(row, offset, length, last);
  if (!window)
    return std::unexpected(window.error());
  if (last &&
      (window->stream_start < last->stream_end || window->payload_start < last->payload_end))
    return std::unexpected(schedule_error("overlapping receive streams"));
  const auto summary = summarize_receive(row, *window, offset, length);
  if (!summary)
    return std::unexpected(summary.error());

  tile.invalidate_encoding();
  if (last)
    remove_superseded(tile, row, *window, *last);
  for (const ReceiveEvent &event : window->events)
    tile.insert_receive(first_receive_after(tile, event.time), event);
  tile.set_last_receive(*summary);
  tile.raise_horizon(window->horizon);
  return {};
}

// Filling the encoding cache of a tile's current schedule lets its copy
// resume from that encoding. An error here shows again when the copy is
// encoded, so it is left to that.
void encode_current(EncodingCheck check, const TileProgramSchedule &tile) {
  if (check == EncodingCheck::Encode)
    (void)tile.encoded();
}

ExchangeResult<void> encode_changed(EncodingCheck check, const TileProgramSchedule &tile) {
  if (check == EncodingCheck::Skip)
    return {};
  if (const auto program = tile.encoded(); !program)
    return std::unexpected(program.error());
  return {};
}

} // namespace

TileProgramSchedule *PreparedTransfer::find(std::uint16_t tile) {
  for (auto &[prepared_tile, schedule] : schedules)
    if (prepared_tile == tile)
      return &schedule;
  return nullptr;
}

bool StagedTransfer::matches(std::uint16_t other_sender,
                             std::span<const std::uint16_t> other_receivers,
                             const MulticastPlan &plan, std::uint32_t other_offset,
                             std::uint32_t other_length) const {
  return sender == other_sender && offset == other_offset && length == other_length &&
         sender_row == plan.sender_row() && std::ranges::equal(receivers, other_receivers) &&
         std::ranges::equal(receiver_rows, plan.receiver_rows());
}

ExchangeResult<void> check_transfer_shape(std::size_t tile_count, std::uint16_t sender,
                                          std::span<const std::uint16_t> receivers,
                                          const MulticastPlan &plan) {
  if (receivers.size() != plan.receivers().size())
    return std::unexpected(schedule_error("receiver row count"));
  if (sender >= tile_count)
    return std::unexpected(ExchangeError::tile(sender));
  return {};
}

ExchangeResult<PreparedTransfer>
prepare_transfer_at(std::span<const TileProgramSchedule> tiles, std::uint16_t sender,
                    std::span<const std::uint16_t> receivers, const MulticastPlan &plan,
                    std::uint32_t offset, std::uint32_t length, EncodingCheck check) {
  if (auto shape = check_transfer_shape(tiles.size(), sender, receivers, plan); !shape)
    return std::unexpected(shape.error());
  encode_current(check, tiles[sender]);
  PreparedTransfer prepared;
  prepared.schedules.reserve(receivers.size() + 1);
  TileProgramSchedule &source = prepared.schedules.emplace_back(sender, tiles[sender]).second;
  if (auto placed = place_message(source, plan, offset); !placed)
    return std::unexpected(placed.error());
  if (auto encoded = encode_changed(check, source); !encoded)
    return std::unexpected(encoded.error());

  // An unknown receiver fails before it can repeat, so tiles in the phase
  // are all that need marking.
  std::vector<bool> seen(tiles.size());
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    const std::uint16_t receiver = receivers[i];
    if (receiver < tiles.size()) {
      if (seen[receiver])
        return std::unexpected(ExchangeError::duplicate_tile());
      seen[receiver] = true;
    }
    // The sender's entry serves when it receives too; the reserved room
    // keeps `source` and `tile` valid while entries are added.
    TileProgramSchedule *tile = &source;
    if (receiver != sender) {
      if (receiver >= tiles.size())
        return std::unexpected(ExchangeError::tile(receiver));
      encode_current(check, tiles[receiver]);
      tile = &prepared.schedules.emplace_back(receiver, tiles[receiver]).second;
    }
    if (auto placed = place_receive(*tile, plan.receivers()[i], offset, length); !placed)
      return std::unexpected(placed.error());
    if (auto encoded = encode_changed(check, *tile); !encoded)
      return std::unexpected(encoded.error());
  }
  return prepared;
}

} // namespace vexa_exchange
