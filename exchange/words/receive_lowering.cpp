// Receive-event lowering. Events are lowered group by group (equal times). A
// single control is one XPIC/PIC control instruction whose cycles field makes
// it end exactly at the event's time; a coincident PIC/XPIC pair is one
// SENDPICP that starts one cycle before the time (its controls take effect
// one cycle after it starts) and lasts until just before the next group, so no
// delay is needed after it.
#include "exchange/words/receive_lowering.hpp"

#include <algorithm>

#include "exchange/words/delay_fill.hpp"
#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange {

namespace {

using Result = ExchangeResult<void>;

Result fail(std::string_view context) { return std::unexpected(ExchangeError::schedule(context)); }

// The issue-slot field of a receive control and how far it can reach.
struct ControlTiming {
  BitField cycles;
  std::uint32_t max_cycles;
  std::string_view overflow;
};

std::optional<ControlTiming> control_timing(std::uint32_t word) {
  switch (classify_instruction(word)) {
  case InstructionKind::PicControl:
    return ControlTiming{layout::pic_control_cycles, layout::max_pic_control_cycles,
                         "PIC delay advance overflow"};
  case InstructionKind::XpicControl:
    return ControlTiming{layout::xpic_control_cycles, layout::max_xpic_control_cycles,
                         "XPIC delay advance overflow"};
  default:
    return std::nullopt;
  }
}

Result lower_single(WordSink &sink, std::uint32_t &now, const ReceiveEvent &event) {
  if (event.time < now)
    return fail("receive event order");
  if (event.time == now)
    return fail("receive control issue interval");
  const auto timing = control_timing(event.word);
  if (!timing)
    return fail("receive timed event");
  // The control instruction itself covers up to its maximum; delays cover the rest.
  if (event.time - now > timing->max_cycles) {
    const std::uint32_t lead = event.time - timing->max_cycles - now;
    append_delays(sink, lead);
    now += lead;
  }
  const std::uint32_t field = event.time - now - 1;
  if (!timing->cycles.fits(field))
    return fail(timing->overflow);
  sink.push(timing->cycles.with(event.word, field));
  now = event.time;
  return {};
}

// Fills `cycles` with delays so that the next word lands at an even program
// index: the delay count is rounded up to even parity, and the early delays
// leave at least one cycle for each later one.
Result append_aligned_delays(WordSink &sink, std::uint32_t cycles) {
  std::uint32_t count = delay_words_for(cycles);
  if ((sink.words_written() + count) % 2 != 0)
    ++count;
  if (cycles < count)
    return std::unexpected(ExchangeError::instruction_alignment());
  std::uint32_t remaining = cycles;
  for (std::uint32_t left = count; left > 0; --left) {
    const std::uint32_t step = std::min(remaining - (left - 1), layout::max_delay_cycles);
    sink.push(delay_word(step));
    remaining -= step;
  }
  return {};
}

Result lower_pair(WordSink &sink, std::uint32_t &now, const ReceiveEvent &a, const ReceiveEvent &b,
                  std::uint32_t deadline, SendPicPairAlignment alignment) {
  const std::uint32_t time = a.time;
  if (time == 0)
    return fail("receive control at phase entry");
  if (time - 1 < now)
    return fail("plan delay order");
  const std::uint32_t lead = time - 1 - now;
  if (alignment == SendPicPairAlignment::EvenWordIndex) {
    if (auto aligned = append_aligned_delays(sink, lead); !aligned)
      return aligned;
  } else {
    append_delays(sink, lead);
  }
  now = time - 1;
  if (deadline < now)
    return fail("receive control order");
  if (deadline == now)
    return fail("empty SENDPICP interval");
  if (a.is_xpic() && b.is_xpic())
    return fail("SENDPICP PIC control");
  if (!a.is_xpic() && !b.is_xpic())
    return fail("SENDPICP XPIC control");
  if (a.time != b.time)
    return fail("SENDPICP event time");
  const ReceiveEvent &xpic = a.is_xpic() ? a : b;
  const ReceiveEvent &pic = a.is_xpic() ? b : a;
  const std::uint32_t words = std::min(deadline - now, layout::max_send_words);
  // Operand and control 0: the SENDPICP sends nothing, it only carries controls.
  const PicPairWords pair =
      pic_pair_words(words, 0, 0, xpic_control_value(xpic.word), pic_control_value(pic.word));
  sink.push(pair[0]);
  sink.push(pair[1]);
  now += words;
  return {};
}

// The last cycle a group's instructions may occupy: just before the next
// group's time, or the horizon after the last group.
std::uint32_t group_deadline(std::span<const ReceiveEvent> events, std::size_t next,
                             std::uint32_t horizon) {
  if (next == events.size())
    return horizon;
  const std::uint32_t next_time = events[next].time;
  return next_time == 0 ? 0 : next_time - 1;
}

} // namespace

ExchangeResult<void> lower_receive_events(WordSink &sink, std::uint32_t &now,
                                          std::span<const ReceiveEvent> events,
                                          std::uint32_t horizon, SendPicPairAlignment alignment,
                                          ReceiveGroupObserver *observer) {
  std::size_t start = 0;
  while (start < events.size()) {
    std::size_t next = start + 1;
    while (next < events.size() && events[next].time == events[start].time)
      ++next;
    const std::uint32_t deadline = group_deadline(events, next, horizon);
    const std::size_t size = next - start;
    Result lowered;
    if (size == 1)
      lowered = lower_single(sink, now, events[start]);
    else if (size == 2)
      lowered = lower_pair(sink, now, events[start], events[start + 1], deadline, alignment);
    else
      lowered = fail("incompatible simultaneous receive controls");
    if (!lowered)
      return lowered;
    if (observer)
      observer->group_lowered({size == 2, deadline, next, now});
    start = next;
  }
  if (horizon < now)
    return fail("plan delay order");
  append_delays(sink, horizon - now);
  now = horizon;
  return {};
}

} // namespace vexa_exchange
