// Placement rules as binary searches over a tile's ordered messages and
// events.
#include "exchange/builder/placement_rules.hpp"

#include <algorithm>

namespace vexa_exchange {

namespace {

// Raises `floor` so that `floor + time >= boundary`.
void raise_to_reach(std::uint32_t &floor, std::uint32_t time, std::uint32_t boundary) {
  if (boundary > time)
    floor = std::max(floor, boundary - time);
}

bool collides_with_controls(const TileProgramSchedule &tile, const ReceiveRowTiming &row,
                            const ScheduledReceiverWindow &window, const ReceiveEvent &event) {
  const auto &receives = tile.receives();
  // The controls at the event's own cycle: one search finds the first, and
  // the few that share its cycle follow it.
  for (std::size_t i = first_receive_at_or_after(tile, event.time);
       i < receives.len() && receives[i].time == event.time; ++i) {
    const ReceiveEvent &existing = receives[i];
    const bool taken_over =
        tile.last_receive() && supersedes(row, window, *tile.last_receive(), existing);
    // A receive pointer and an ordinary source or teardown may share a
    // cycle: the encoder applies them together with one SENDPICP.
    if (!taken_over && !compatible_simultaneous_controls(existing, event))
      return true;
  }
  return false;
}

// A control at a message's start cycle or the cycle after would have to be
// carried by the message's initial send, which cannot carry one.
bool collides_with_message_start(const TileProgramSchedule &tile, std::uint32_t time) {
  const std::uint32_t earliest_start = time == 0 ? 0 : time - 1;
  const std::size_t index = tile.senders().partition_point(
      [&](const ScheduledSenderRow &row) { return row.start < earliest_start; });
  return index < tile.senders().len() && tile.senders()[index].start <= time;
}

} // namespace

std::size_t first_message_ending_after(const TileProgramSchedule &tile, std::uint32_t cycle) {
  return tile.senders().partition_point(
      [&](const ScheduledSenderRow &row) { return row.end <= cycle; });
}

std::size_t end_of_busy_run(const TileProgramSchedule &tile, std::size_t index,
                            std::uint32_t length) {
  return tile.message_gaps().first_followed_by_gap(tile.senders(), index, length);
}

std::size_t first_message_starting_after(const TileProgramSchedule &tile, std::uint32_t cycle) {
  return tile.senders().partition_point(
      [&](const ScheduledSenderRow &row) { return row.start <= cycle; });
}

std::size_t first_receive_at_or_after(const TileProgramSchedule &tile, std::uint32_t cycle) {
  return tile.receives().partition_point(
      [&](const ReceiveEvent &event) { return event.time < cycle; });
}

std::size_t first_receive_after(const TileProgramSchedule &tile, std::uint32_t cycle) {
  return tile.receives().partition_point(
      [&](const ReceiveEvent &event) { return event.time <= cycle; });
}

bool control_at_send_start(const TileProgramSchedule &tile, std::uint32_t start) {
  const std::size_t index = first_receive_at_or_after(tile, start);
  return index < tile.receives().len() && tile.receives()[index].time - start <= 1;
}

std::uint32_t reserved_tile_floor(const TileProgramSchedule &tile) {
  const auto &senders = tile.senders();
  const std::uint32_t last_end = senders.empty() ? 0 : senders[senders.len() - 1].end;
  return std::max(tile.send_floor(), last_end);
}

ExchangeResult<std::uint32_t> receive_continuation_floor(const ReceiveRowTiming &row,
                                                         const std::optional<LastReceive> &last) {
  if (!last)
    return 0;
  const std::optional<std::uint32_t> stream = row.source ? row.source : row.paired_start;
  if (!stream)
    return std::unexpected(ExchangeError::schedule("receive source timing"));
  if (!row.pointer_time)
    return std::unexpected(ExchangeError::schedule("receive pointer event"));
  std::uint32_t floor = 0;
  raise_to_reach(floor, *stream, last->stream_end);
  // A 64-bit receive switches the tile's incoming format, which must wait
  // until the previous ordinary receive's data has landed.
  if (!last->paired && row.paired && row.paired_start)
    raise_to_reach(floor, *row.paired_start, last->payload_end);
  raise_to_reach(floor, *row.pointer_time, last->payload_end);
  return floor;
}

bool window_collides(const TileProgramSchedule &tile, const ReceiveRowTiming &row,
                     const ScheduledReceiverWindow &window) {
  return std::ranges::any_of(window.events, [&](const ReceiveEvent &event) {
    return collides_with_controls(tile, row, window, event) ||
           collides_with_message_start(tile, event.time);
  });
}

bool supersedes(const ReceiveRowTiming &row, const ScheduledReceiverWindow &window,
                const LastReceive &last, const ReceiveEvent &event) {
  if (window.continues_format && event.kind == ReceiveEventKind::PairedFormat &&
      event.time == last.paired_end)
    return true;
  if (window.stream_start != last.stream_end || event.time != last.stream_end)
    return false;
  if (event.kind == ReceiveEventKind::Teardown)
    return !last.paired && !row.paired;
  if (event.kind == ReceiveEventKind::PairedTeardown)
    return last.paired && row.paired && window.continues_format;
  return false;
}

} // namespace vexa_exchange
