// The program checks. Controls are compared as sorted (cycle, control) lists:
// a control instruction takes effect when it ends, a control carried by a
// send one cycle after the send starts, and a scheduled receive event at its
// time. Outgoing payload is compared as intervals: sends that carry only
// controls (a SENDPICP with send control 0) send nothing.
#include "exchange/diagnostic/program_validation.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "exchange/diagnostic/diagnostic.hpp"
#include "exchange/diagnostic/log_target.hpp"
#include "runtime/log.hpp"

namespace vexa_exchange::diagnostic {

namespace {

// Every check reports through this, so a failure compares equal to ExchangeError::schedule with
// the same context text.
std::unexpected<ExchangeError> fail(std::string_view context) {
  return std::unexpected(ExchangeError::schedule(context));
}

// A receive control placed at the cycle it takes effect, on either the decoded or the scheduled
// side.
struct TimedControl {
  std::uint32_t cycle = 0;
  IncomingControl control;

  friend bool operator==(const TimedControl &, const TimedControl &) = default;
  // Orders by cycle, then stream (Pic before Xpic), then value. The ordering is total, so two
  // lists holding the same controls sort to equal vectors whatever order they were produced in.
  friend bool operator<(const TimedControl &a, const TimedControl &b) {
    return std::tuple(a.cycle, a.control.stream, a.control.value) <
           std::tuple(b.cycle, b.control.stream, b.control.value);
  }
  std::string debug() const { return fmt::format("({}, {})", cycle, control.debug()); }
};

// Cycle span of one outgoing send; a following send that starts at this end is back to back with
// it.
struct Interval {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// A control instruction counts at its end cycle. For example, pic_control_word(6, 5) placed after
// a control ending at 5 spans 5..11, so its control lands at 11. A carried control counts at the
// send's start + 1.
std::vector<TimedControl> actual_controls(const PlanProgramDiagnostic &program) {
  std::vector<TimedControl> controls;
  for (const DecodedPlanInstruction &instruction : program.instructions) {
    if (const auto *control = std::get_if<IncomingControlOperation>(&instruction.operation))
      controls.push_back({instruction.end, control->control});
    else if (const auto *send = std::get_if<SendOperation>(&instruction.operation))
      for (const IncomingControl &carried : send->controls)
        controls.push_back({instruction.start + 1, carried});
  }
  std::sort(controls.begin(), controls.end());
  return controls;
}

std::vector<TimedControl> expected_controls(const Chunked<ReceiveEvent> &events) {
  std::vector<TimedControl> controls;
  controls.reserve(events.len());
  for (const ReceiveEvent &event : events) {
    // Only the bits under the mask are kept, so scheduled words with extra high bits still match
    // the decoded value.
    const IncomingControl control =
        event.is_xpic() ? IncomingControl{event.word & 0x3FFF, IncomingControlStream::Xpic}
                        : IncomingControl{event.word & 0x7FFFF, IncomingControlStream::Pic};
    controls.push_back({event.time, control});
  }
  std::sort(controls.begin(), controls.end());
  return controls;
}

std::string entry_at(const std::vector<TimedControl> &controls, std::size_t index) {
  // "None" stands for a side that has no entry at the mismatch, for example an empty actual list.
  return index < controls.size() ? controls[index].debug() : "None";
}

// Entries from three before the mismatch to three after it.
std::string window_around(const std::vector<TimedControl> &controls, std::size_t mismatch) {
  // For a mismatch at 1, from is 0 and to is min(size, 5), so a two-entry list shows both entries.
  const std::size_t from = mismatch >= 3 ? mismatch - 3 : 0;
  const std::size_t to = std::min(controls.size(), mismatch + 4);
  // Only an empty window reaches this, such as an empty list at mismatch 0.
  if (from >= to)
    return "None";
  std::string text;
  for (std::size_t i = from; i < to; ++i)
    text += (i == from ? "" : ", ") + controls[i].debug();
  return "[" + text + "]";
}

void log_control_mismatch(std::uint16_t tile, const std::vector<TimedControl> &actual,
                          const std::vector<TimedControl> &expected) {
  // The four-iterator form stops at the shorter list. When one list is a prefix of the other, the
  // mismatch is the shorter length and entry_at gives "None" for the shorter side.
  const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto first = static_cast<std::size_t>(differ.first - actual.begin());
  VEXA_EVENT(vexa_runtime::LogLevel::Debug, log_target,
             "encoded incoming controls differ from the phase schedule",
             vexa_runtime::field("tile", tile), vexa_runtime::field("first_mismatch", first),
             vexa_runtime::field("actual_len", actual.size()),
             vexa_runtime::field("expected_len", expected.size()),
             vexa_runtime::field("actual", entry_at(actual, first)),
             vexa_runtime::field("expected", entry_at(expected, first)),
             vexa_runtime::field("actual_window", window_around(actual, first)),
             vexa_runtime::field("expected_window", window_around(expected, first)));
}

ExchangeResult<void> check_controls(std::uint16_t tile, const PlanProgramDiagnostic &program,
                                    const Chunked<ReceiveEvent> &events) {
  const std::vector<TimedControl> actual = actual_controls(program);
  const std::vector<TimedControl> expected = expected_controls(events);
  // Sorted equality demands the same controls with the same cycles; an extra, missing, late or
  // changed control all fail.
  if (actual == expected)
    return {};
  log_control_mismatch(tile, actual, expected);
  return fail("encoded incoming-control mismatch");
}

// Sends that put payload on the fabric, in program order.
std::vector<Interval> outgoing_intervals(const PlanProgramDiagnostic &program) {
  std::vector<Interval> intervals;
  for (const DecodedPlanInstruction &instruction : program.instructions) {
    const auto *send = std::get_if<SendOperation>(&instruction.operation);
    // A Pic send has no send-control field, so it always counts as sending; only an explicit send
    // control of 0 makes a send carry controls alone.
    if (send && (!send->send_control || *send->send_control != 0))
      intervals.push_back({instruction.start, instruction.end});
  }
  return intervals;
}

// Each message is covered by back-to-back intervals from its start to its end.
ExchangeResult<void> check_messages_covered(const std::vector<Interval> &intervals,
                                            const Chunked<ScheduledSenderRow> &messages) {
  // Relies on the intervals being sequential and non-overlapping, so they are ordered by both
  // start and end.
  for (const ScheduledSenderRow &message : messages) {
    // Finds the first interval ending after the message starts, which must begin exactly at the
    // message start.
    auto it = std::partition_point(intervals.begin(), intervals.end(),
                                   [&](const Interval &i) { return i.end <= message.start; });
    if (it == intervals.end() || it->start >= message.end || it->start != message.start)
      return fail("encoded sender interval mismatch");
    // Walks on while the next interval starts before the message ends. Each such interval must
    // start where the last one ended: sends at 0..5 then 6..11 for a message of 0..10 fail on the
    // gap at 5.
    for (; std::next(it) != intervals.end() && std::next(it)->start < message.end; ++it) {
      if (std::next(it)->start != it->end)
        return fail("encoded sender interval mismatch");
    }
    // The last interval must end exactly at the message end, so a message covered only to 9 of 10
    // fails.
    if (it->end != message.end)
      return fail("encoded sender interval mismatch");
  }
  return {};
}

// Every interval lies inside a message. Both lists are ordered by start, so
// one sweep keeps the furthest end among the messages started so far.
ExchangeResult<void> check_intervals_inside(const std::vector<Interval> &intervals,
                                            const Chunked<ScheduledSenderRow> &messages) {
  std::size_t next_message = 0;
  std::optional<std::uint32_t> reach;
  // Message starts are assumed ordered. An interval starting before every message has no reach and
  // fails.
  for (const Interval &interval : intervals) {
    for (; next_message < messages.len() && messages[next_message].start <= interval.start;
         ++next_message)
      reach = std::max(reach.value_or(0), messages[next_message].end);
    // For a message of 0..5 and sends at 0..5 then 5..8, the second interval has reach 5 and ends
    // at 8, so it fails. Adding a message of 5..8 raises the reach to 8 and it passes.
    if (!reach || interval.end > *reach)
      return fail("unexpected encoded outgoing interval");
  }
  return {};
}

bool has_unknown(const PlanProgramDiagnostic &program) {
  return std::ranges::any_of(program.instructions, [](const DecodedPlanInstruction &i) {
    return std::holds_alternative<UnknownOperation>(i.operation);
  });
}

} // namespace

ExchangeResult<void> validate_program_words(std::uint16_t tile, std::uint32_t horizon,
                                            const Chunked<ReceiveEvent> &events,
                                            const Chunked<ScheduledSenderRow> &messages,
                                            std::span<const std::uint32_t> words) {
  // Decoding errors such as a truncated pair or a cycle overflow come back unchanged, ahead of
  // every check here.
  const auto program = diagnose_plan_program(words, std::nullopt);
  if (!program)
    return std::unexpected(program.error());
  // cycles is the end of the last instruction, so a program one delay too short or too long fails
  // here.
  if (program->cycles != horizon)
    return fail("encoded tile horizon mismatch");
  // Runs after the horizon check: a program with an unknown word and the wrong length reports the
  // horizon mismatch.
  if (has_unknown(*program))
    return fail("unknown encoded exchange instruction");
  if (auto controls = check_controls(tile, *program, events); !controls)
    return controls;
  const std::vector<Interval> intervals = outgoing_intervals(*program);
  if (auto covered = check_messages_covered(intervals, messages); !covered)
    return covered;
  // Coverage runs before containment, so a message with a gap reports the interval mismatch even
  // if a stray send also exists.
  return check_intervals_inside(intervals, messages);
}

} // namespace vexa_exchange::diagnostic
