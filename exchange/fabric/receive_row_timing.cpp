// Reading a receiver row's timing in two steps: collect the row's controls as
// timed events, then classify them into the receive's milestones.
#include "exchange/fabric/receive_row_timing.hpp"

#include <string_view>

#include "runtime/checked.hpp"

namespace vexa_exchange {

namespace {

using vexa_runtime::checked_add;

ExchangeError schedule_error(std::string_view context) { return ExchangeError::schedule(context); }

// The walk's result: the events in row order and the clock at the Return.
struct CollectedEvents {
  RowEventList events;
  std::uint32_t horizon = 0;
};

// The events of words 1 up to the `Return`, and the clock at the `Return`.
ExchangeResult<CollectedEvents> collect_events(const InstructionRow &row, std::size_t return_index,
                                               std::uint32_t base) {
  // clock aliases horizon, so the final clock is already the result's horizon.
  CollectedEvents collected;
  std::uint32_t &clock = collected.horizon;
  clock = base;
  bool overflow = false;
  // Word 0 is the entry sync that receive_row_timing has already checked; skipping it keeps it out
  // of both the events and the clock.
  for_each_row_instruction(row, return_index, [&](std::size_t i, InstructionKind kind) {
    if (i == 0)
      return true;
    const std::uint32_t word = row[i];
    // Each event is stamped at its control's end, so a 5-cycle control starting at clock 10 yields
    // time 15; a sum past 32 bits stops the walk instead of wrapping.
    const auto end = checked_add(clock, instruction_cycles(word));
    if (!end) {
      overflow = true;
      return false;
    }
    if (is_receive_control(kind)) {
      collected.events.push_back({*end, word, *receive_control_kind(word)});
    } else if (kind == InstructionKind::PicPairSend) {
      // The SENDPICP's controls take effect one cycle after it starts.
      const std::uint32_t second = row[i + 1];
      const std::uint32_t effect = clock + 1; // clock < *end, so no overflow
      // Both halves share one time: a pair starting at clock 9 gives two events at 10, while the
      // clock still advances to the pair's end.
      collected.events.push_back(ReceiveEvent::xpic(effect, pic_pair_xpic_value(second)));
      collected.events.push_back(ReceiveEvent::pic(effect, pic_pair_pic_value(word, second)));
    }
    clock = *end;
    return true;
  });
  // With base 0xFFFFFFA0 only 95 cycles remain before wrapping, too few for a row whose clock
  // reaches 186.
  if (overflow)
    return std::unexpected(schedule_error("receive event horizon overflow"));
  return collected;
}

// Records `time` in a milestone that may occur once.
ExchangeResult<void> note_once(std::optional<std::uint32_t> &milestone, std::uint32_t time,
                               std::string_view repeated) {
  // The ordinary and paired variants of a milestone share one slot, so a Source followed by a
  // PairedSource also fails; the first time stays recorded.
  if (milestone)
    return std::unexpected(schedule_error(repeated));
  milestone = time;
  return {};
}

ExchangeResult<void> classify_event(ReceiveRowTiming &timing, const ReceiveEvent &event) {
  switch (event.kind) {
  case ReceiveEventKind::Teardown:
  case ReceiveEventKind::PairedTeardown:
    return note_once(timing.teardown, event.time, "multiple receive teardowns");
  case ReceiveEventKind::Source:
  case ReceiveEventKind::PairedSource:
    return note_once(timing.source, event.time, "multiple receive sources");
  case ReceiveEventKind::PairedPointer:
  case ReceiveEventKind::Pointer: {
    // The low field counts 4-byte words, so 0x100 gives byte address 0x400; the address is set
    // only for the first pointer.
    auto noted = note_once(timing.pointer_time, event.time, "multiple receive pointers");
    if (noted)
      timing.pointer_address = layout::pic_value_low.get(event.value()) * 4;
    return noted;
  }
  case ReceiveEventKind::PairedFormat:
    // Low value 0 ends the format and 1 or 2 starts it; any other value, such as 3, is rejected.
    switch (layout::pic_value_low.get(event.value())) {
    case 0:
      return note_once(timing.paired_end, event.time, "multiple paired format ends");
    case 1:
    case 2:
      return note_once(timing.paired_start, event.time, "multiple paired format starts");
    default:
      return std::unexpected(schedule_error("paired receive format value"));
    }
  }
  return {};
}

// A paired receive has both format markers and its pointer is a paired
// pointer; an ordinary receive has no paired controls and both a source and a
// teardown.
ExchangeResult<void> check_complete(ReceiveRowTiming &timing) {
  // A start marker alone makes the receive paired; a paired receive then needs the end marker but
  // no source or teardown.
  if (timing.paired_start) {
    timing.paired = true;
    if (!timing.paired_end)
      return std::unexpected(schedule_error("incomplete paired receive format"));
    // The pointer was counted as a Pointer during classification; here it is relabelled so later
    // placement treats it as paired.
    for (ReceiveEvent &event : timing.events)
      if (event.kind == ReceiveEventKind::Pointer)
        event.kind = ReceiveEventKind::PairedPointer;
    return {};
  }
  // Without a start marker, any paired mux control means the paired format is incomplete.
  for (const ReceiveEvent &event : timing.events)
    if (event.kind == ReceiveEventKind::PairedSource ||
        event.kind == ReceiveEventKind::PairedTeardown)
      return std::unexpected(schedule_error("incomplete paired receive format"));
  if (!timing.source || !timing.teardown)
    return std::unexpected(schedule_error("incomplete ordinary receive mux"));
  return {};
}

} // namespace

// Checks run in a fixed order: entry word, Return, clock walk, classification in row order, then
// completeness. So a row with two sources and no teardown reports the duplicate source, not the
// missing teardown.
ExchangeResult<ReceiveRowTiming> receive_row_timing(const InstructionRow &row, std::uint32_t base) {
  if (row[0] != layout::phase_entry_sync)
    return std::unexpected(schedule_error("receive row entry"));
  const std::optional<std::size_t> return_index = row_return_index(row);
  if (!return_index)
    return std::unexpected(schedule_error("receive row return"));
  auto collected = collect_events(row, *return_index, base);
  if (!collected)
    return std::unexpected(collected.error());

  ReceiveRowTiming timing;
  timing.events = collected->events;
  timing.horizon = collected->horizon;
  for (const ReceiveEvent &event : timing.events)
    if (auto classified = classify_event(timing, event); !classified)
      return std::unexpected(classified.error());
  if (auto complete = check_complete(timing); !complete)
    return std::unexpected(complete.error());
  return timing;
}

} // namespace vexa_exchange
