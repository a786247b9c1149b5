// Placing a receiver row's timing at a phase offset.
#include "exchange/fabric/receive_window.hpp"

#include <algorithm>

#include "exchange/words/cycle_arithmetic.hpp"

namespace vexa_exchange {

namespace {

// One context for every shift of a row time, so an overflow in the events, the milestones or the
// horizon reads the same.
constexpr std::string_view offset_overflow = "receive offset overflow";

// The row's milestones shifted to the offset. Its events are shifted
// straight into the window, which the builder computes at every candidate
// offset of every receiver.
struct ShiftedTiming {
  std::optional<std::uint32_t> teardown;
  std::optional<std::uint32_t> source;
  std::optional<std::uint32_t> paired_start;
  std::optional<std::uint32_t> paired_end;
  std::optional<std::uint32_t> pointer_time;
  std::uint32_t horizon = 0;
};

// An absent milestone stays absent and is never an error; a present one fails only if adding the
// offset overflows.
ExchangeResult<std::optional<std::uint32_t>> shift(std::optional<std::uint32_t> time,
                                                   std::uint32_t offset) {
  if (!time)
    return std::nullopt;
  return add_cycles(*time, offset, offset_overflow);
}

// Shifts in place; on failure the partly shifted list is discarded with the window.
ExchangeResult<void> shift_events(RowEventList &events, std::uint32_t offset) {
  for (ReceiveEvent &event : events) {
    const auto time = add_cycles(event.time, offset, offset_overflow);
    if (!time)
      return std::unexpected(time.error());
    event.time = *time;
  }
  return {};
}

ExchangeResult<ShiftedTiming> shift_timing(const ReceiveRowTiming &timing, std::uint32_t offset) {
  ShiftedTiming shifted;
  // Pairs each milestone with its destination so all five shift the same way; pointer_address is
  // left out because it is an address, not a time.
  const std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t> *> milestones[] = {
      {timing.teardown, &shifted.teardown},         {timing.source, &shifted.source},
      {timing.paired_start, &shifted.paired_start}, {timing.paired_end, &shifted.paired_end},
      {timing.pointer_time, &shifted.pointer_time},
  };
  for (const auto &[time, target] : milestones) {
    const auto moved = shift(time, offset);
    if (!moved)
      return std::unexpected(moved.error());
    *target = *moved;
  }
  const auto horizon = add_cycles(timing.horizon, offset, offset_overflow);
  if (!horizon)
    return std::unexpected(horizon.error());
  shifted.horizon = *horizon;
  return shifted;
}

// A paired receive continues the tile's previous paired format when its start
// marker repeats the previous direction exactly where the previous format
// ended: the marker is then redundant.
bool continues_format(const ReceiveRowTiming &timing, const ShiftedTiming &shifted,
                      const RowEventList &events, const std::optional<LastReceive> &last) {
  // Every condition must hold: a paired row with a start marker, and a previous receive whose
  // format is still active and whose end, already in phase time, equals this start. For example, a
  // previous end at 1157 matches a row start of 157 at offset 1000.
  if (!timing.paired || !shifted.paired_start || !last || !last->format_active ||
      !last->has_paired_end || last->paired_end != *shifted.paired_start)
    return false;
  // The events are already shifted, so the marker is matched in phase time; its low value must
  // repeat the previous direction.
  return std::ranges::any_of(events, [&](const ReceiveEvent &event) {
    return event.kind == ReceiveEventKind::PairedFormat && event.time == *shifted.paired_start &&
           layout::pic_value_low.get(event.value()) == last->format_value;
  });
}

// An ordinary receive whose data continues right after the previous ordinary
// receive's data (or that, like it, has no address) keeps the running pointer.
bool continues_pointer(const ReceiveRowTiming &timing, const std::optional<LastReceive> &last) {
  // With no previous receive, or a paired receive on either side, the row always sets its own
  // pointer.
  if (!last || timing.paired || last->paired)
    return false;
  // A row without an address continues only a previous receive that also left no next address.
  if (!timing.pointer_address)
    return !last->has_next_address;
  return last->has_next_address && *timing.pointer_address == last->next_address;
}

} // namespace

// Shifts first, derives the stream and payload spans, then edits the events. Both continuation
// decisions are taken from the shifted events before anything is moved or dropped.
ExchangeResult<ScheduledReceiverWindow>
scheduled_receive_window(const ReceiveRowTiming &timing, std::uint32_t offset, std::uint32_t length,
                         const std::optional<LastReceive> &last) {
  ScheduledReceiverWindow window;
  window.events = timing.events;
  if (auto moved = shift_events(window.events, offset); !moved)
    return std::unexpected(moved.error());
  auto shifted = shift_timing(timing, offset);
  if (!shifted)
    return std::unexpected(shifted.error());

  // The address stays unshifted and is reported even when the pointer event is dropped.
  window.address = timing.pointer_address;
  // A paired row without a source streams from its format start, e.g. a start at 5 placed at
  // offset 10 gives 15.
  const std::optional<std::uint32_t> stream_start =
      shifted->source ? shifted->source : shifted->paired_start;
  if (!stream_start)
    return std::unexpected(ExchangeError::schedule("receive source timing"));
  window.stream_start = *stream_start;
  // A source at 1113 with length 10 ends its stream at 1123.
  const auto stream_end = add_cycles(*stream_start, length, "receive source timing overflow");
  if (!stream_end)
    return std::unexpected(stream_end.error());
  window.stream_end = *stream_end;

  window.continues_format = continues_format(timing, *shifted, window.events, last);
  const bool keeps_pointer = continues_pointer(timing, last);

  // Every window needs a pointer time, even when its pointer event will be dropped, because the
  // payload is timed from it.
  if (!shifted->pointer_time)
    return std::unexpected(ExchangeError::schedule("receive pointer event"));
  window.payload_start = *shifted->pointer_time;
  const auto payload_end =
      add_cycles(window.payload_start, length, "receive payload timing overflow");
  if (!payload_end)
    return std::unexpected(payload_end.error());
  window.payload_end = *payload_end;

  // The row's own horizon counts only where it reaches past the data.
  const std::uint32_t data_end = std::max(window.stream_end, window.payload_end);
  const std::uint32_t beyond = shifted->horizon > data_end ? shifted->horizon - data_end : 0;
  const auto horizon = add_cycles(data_end, beyond, "receive horizon overflow");
  if (!horizon)
    return std::unexpected(horizon.error());
  window.horizon = *horizon;

  // Only ordinary teardowns move: a row teardown at 179 with a 60-cycle stream from 113 moves to
  // 173; paired teardowns keep their row time.
  for (ReceiveEvent &event : window.events)
    if (event.kind == ReceiveEventKind::Teardown)
      event.time = window.stream_end;
  window.events.erase_if([&](const ReceiveEvent &event) {
    if (keeps_pointer && event.kind == ReceiveEventKind::Pointer)
      return true;
    return window.continues_format && event.kind == ReceiveEventKind::PairedFormat &&
           event.time == *shifted->paired_start;
  });
  // Moved teardowns can be out of order until here; the stable sort keeps row order among equal
  // times.
  window.events.stable_sort_by_time();
  // A zero-length stream puts the teardown on the source's cycle, which this check rejects.
  if (auto compatible = check_simultaneous_receive_controls(window.events.span()); !compatible)
    return std::unexpected(compatible.error());
  return window;
}

} // namespace vexa_exchange
