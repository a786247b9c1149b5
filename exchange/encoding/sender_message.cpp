// Encoding one outgoing message. The payload is sent as an `Explicit` send
// (the row's template, keeping its source operand and send control) followed
// by `Offset` sends. A receive control that takes effect inside the message
// cannot get an instruction of its own, because the tile is busy sending, so
// the send itself carries it: a `Pic` send for a single control, a SENDPICP
// for a coincident pointer and source. The carrying send starts one cycle
// before the control's time and sends payload words too.
#include <algorithm>

#include "exchange/encoding/chunked_word_sink.hpp"
#include "exchange/encoding/encoding.hpp"
#include "exchange/words/delay_fill.hpp"
#include "exchange/words/instruction_word.hpp"
#include "runtime/checked.hpp"

namespace vexa_exchange::encoding {

namespace {

using vexa_runtime::checked_add;

std::unexpected<ExchangeError> fail(std::string_view context) {
  return std::unexpected(ExchangeError::schedule(context));
}

bool aligned(SendPicPairAlignment alignment) {
  return alignment == SendPicPairAlignment::EvenWordIndex;
}

// How the next `count` words split into sends: the opening `Explicit` send
// holds at most 64 words, every `Offset` send at most 4096.
std::vector<std::uint32_t> split_payload(std::uint32_t count, bool initial_sent) {
  std::vector<std::uint32_t> chunks;
  std::uint32_t limit = initial_sent ? layout::max_offset_words : layout::max_send_words;
  while (count > 0) {
    const std::uint32_t chunk = std::min(count, limit);
    chunks.push_back(chunk);
    count -= chunk;
    limit = layout::max_offset_words;
  }
  return chunks;
}

// Makes the number of sends flip parity by splitting the last chunk of more
// than one word into a 1-word send and the rest, in that order.
ExchangeResult<void> split_for_parity(std::vector<std::uint32_t> &chunks) {
  const auto last =
      std::find_if(chunks.rbegin(), chunks.rend(), [](std::uint32_t chunk) { return chunk > 1; });
  if (last == chunks.rend())
    return std::unexpected(ExchangeError::instruction_alignment());
  const auto position = std::prev(last.base());
  const std::uint32_t rest = *position - 1;
  *position = 1;
  chunks.insert(std::next(position), rest);
  return {};
}

ExchangeResult<void> advance(std::uint32_t &clock, SenderMessageState &state, std::uint32_t words) {
  const auto next = checked_add(clock, words);
  if (!next)
    return fail("sender payload horizon");
  clock = *next;
  state.sent += words;
  state.remaining -= words;
  return {};
}

ExchangeResult<void> emit_chunk(Chunked<std::uint32_t> &words, std::uint32_t &clock,
                                SenderMessageState &state, std::uint32_t chunk) {
  if (!state.initial_sent) {
    if (classify_instruction(state.template_word) != InstructionKind::ExplicitSend || chunk < 1 ||
        chunk > layout::max_send_words)
      return fail("initial send size");
    words.push(layout::send_words.with(state.template_word, chunk - 1));
    state.initial_sent = true;
  } else {
    words.push(offset_send_word(chunk, state.control));
  }
  return advance(clock, state, chunk);
}

// One group of equal-time controls inside the message.
struct ControlGroup {
  std::span<const ReceiveEvent> events;
  std::uint32_t time() const { return events.front().time; }
  bool pair() const { return events.size() == 2; }
};

std::vector<ControlGroup> control_groups(std::span<const ReceiveEvent> events) {
  std::vector<ControlGroup> groups;
  std::size_t start = 0;
  while (start < events.size()) {
    std::size_t next = start + 1;
    while (next < events.size() && events[next].time == events[start].time)
      ++next;
    groups.push_back({events.subspan(start, next - start)});
    start = next;
  }
  return groups;
}

// Cycles the carrying send may last: up to the cycle before the next group
// (whose carrying send starts there) or to the end of the message. When the
// next group is a pair, one cycle is left over if needed so that the payload
// words in between can bring the SENDPICP to an even program index.
ExchangeResult<std::uint32_t> carrying_room(const Chunked<std::uint32_t> &words,
                                            std::uint32_t clock, const ControlGroup &group,
                                            const ControlGroup *next, std::uint32_t end) {
  const std::int64_t limit = next ? std::int64_t{next->time()} - 1 : std::int64_t{end};
  std::int64_t room = limit - clock;
  if (room < 0)
    return fail("send control order");
  if (next && next->pair() && room > 1)
    room -= static_cast<std::int64_t>((words.len() + group.events.size()) % 2);
  return static_cast<std::uint32_t>(room);
}

ExchangeResult<std::uint32_t> pair_operand(const SenderMessageState &state) {
  const auto operand = checked_add(layout::send_operand.get(state.template_word), state.sent);
  if (!operand)
    return fail("SENDPICP source overflow");
  if (*operand > layout::max_send_operand)
    return fail("SENDPICP operand");
  return *operand;
}

ExchangeResult<PicPairWords> carrying_pair(const SenderMessageState &state, std::uint32_t w,
                                           const ReceiveEvent &a, const ReceiveEvent &b) {
  const auto operand = pair_operand(state);
  if (!operand)
    return std::unexpected(operand.error());
  if (!a.is_xpic() && !b.is_xpic())
    return fail("SENDPICP XPIC control");
  if (a.is_xpic() && b.is_xpic())
    return fail("SENDPICP PIC control");
  if (a.time != b.time)
    return fail("SENDPICP event time");
  const ReceiveEvent &xpic = a.is_xpic() ? a : b;
  const ReceiveEvent &pic = a.is_xpic() ? b : a;
  return pic_pair_words(w, *operand, state.control, xpic.value(), pic.value());
}

ExchangeResult<void> emit_carrying_send(Chunked<std::uint32_t> &words, std::uint32_t &clock,
                                        SenderMessageState &state, const ControlGroup &group,
                                        std::uint32_t w) {
  if (group.pair()) {
    const auto pair = carrying_pair(state, w, group.events[0], group.events[1]);
    if (!pair)
      return std::unexpected(pair.error());
    words.extend(*pair);
  } else {
    const ReceiveEvent &event = group.events.front();
    words.push(event.is_xpic() ? pic_send_word_with_xpic(w, event.value())
                               : pic_send_word_with_pic(w, event.value()));
  }
  return advance(clock, state, w);
}

ExchangeResult<void> emit_control_group(Chunked<std::uint32_t> &words, std::uint32_t &clock,
                                        SenderMessageState &state, const ControlGroup &group,
                                        const ControlGroup *next, std::uint32_t end) {
  if (group.events.size() > 2)
    return fail("incompatible simultaneous receive controls");
  const std::uint32_t u = group.time();
  if (u == 0)
    return fail("send control at phase entry");
  if (u - 1 < clock)
    return fail("send control order");
  if (u - clock - 1 >= state.remaining)
    return fail("send control beyond payload");
  const auto alignment =
      group.pair() ? SendPicPairAlignment::EvenWordIndex : SendPicPairAlignment::Free;
  if (auto lead = emit_sender_words(words, clock, state, u - clock - 1, alignment); !lead)
    return lead;
  const auto room = carrying_room(words, clock, group, next, end);
  if (!room)
    return std::unexpected(room.error());
  const std::uint32_t w = std::min({*room, state.remaining, layout::max_send_words});
  if (w == 0)
    return fail("empty receive-control continuation");
  return emit_carrying_send(words, clock, state, group, w);
}

} // namespace

ExchangeResult<SenderMessageState> sender_message_state(const InstructionRow &row) {
  SenderMessageState state;
  bool found_initial = false;
  for (const std::uint32_t word : row) {
    const InstructionKind kind = classify_instruction(word);
    if (kind != InstructionKind::ExplicitSend && kind != InstructionKind::OffsetSend)
      continue;
    if (kind == InstructionKind::ExplicitSend) {
      if (found_initial)
        return fail("multiple initial sends");
      found_initial = true;
      state.template_word = word;
    }
    const auto total = checked_add(state.remaining, send_words(kind, word));
    if (!total)
      return fail("sender payload overflow");
    state.remaining = *total;
  }
  if (!found_initial)
    return fail("sender payload");
  state.control = send_control(state.template_word);
  return state;
}

ExchangeResult<void> emit_sender_words(Chunked<std::uint32_t> &words, std::uint32_t &clock,
                                       SenderMessageState &state, std::uint32_t count,
                                       SendPicPairAlignment alignment) {
  if (count > state.remaining)
    return fail("sender payload overflow");
  if (count == 0) {
    if (!state.initial_sent)
      return fail("unencodable initial send control");
    if (aligned(alignment) && words.len() % 2 != 0)
      return std::unexpected(ExchangeError::instruction_alignment());
    return {};
  }
  std::vector<std::uint32_t> chunks = split_payload(count, state.initial_sent);
  if (aligned(alignment) && (words.len() + chunks.size()) % 2 != 0) {
    if (auto split = split_for_parity(chunks); !split)
      return split;
  }
  for (const std::uint32_t chunk : chunks) {
    if (auto emitted = emit_chunk(words, clock, state, chunk); !emitted)
      return emitted;
  }
  if (aligned(alignment) && words.len() % 2 != 0)
    return std::unexpected(ExchangeError::instruction_alignment());
  return {};
}

ExchangeResult<void> append_sender_message(Chunked<std::uint32_t> &words, std::uint32_t &clock,
                                           const ScheduledSenderRow &message,
                                           std::span<const ReceiveEvent> events) {
  if (message.start < clock)
    return fail("plan delay order");
  ChunkedWordSink sink(words);
  append_delays(sink, message.start - clock);
  clock = message.start;
  auto state = sender_message_state(message.words);
  if (!state)
    return std::unexpected(state.error());
  const std::vector<ControlGroup> groups = control_groups(events);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const ControlGroup *next = g + 1 < groups.size() ? &groups[g + 1] : nullptr;
    if (auto carried = emit_control_group(words, clock, *state, groups[g], next, message.end);
        !carried)
      return carried;
  }
  if (!state->initial_sent && state->remaining == 0)
    return fail("initial send size");
  if (auto rest =
          emit_sender_words(words, clock, *state, state->remaining, SendPicPairAlignment::Free);
      !rest)
    return rest;
  if (clock != message.end)
    return fail("sender payload horizon");
  return {};
}

} // namespace vexa_exchange::encoding
