// The tile program encoder: merges a tile's messages and receive events into
// one program, alternating between lowering the events before a message and
// emitting the message with the events that fall inside it, and resumes from
// an earlier encoding's checkpoints when one is given.
#include "exchange/encoding/encoding.hpp"

#include <algorithm>
#include <cstdint>

#include "exchange/encoding/chunked_word_sink.hpp"
#include "exchange/encoding/encoding_resume.hpp"
#include "exchange/words/instruction_word.hpp"
#include "runtime/invariant.hpp"

namespace vexa_exchange::encoding {

namespace {

// A count kept in a checkpoint. Counts of one tile's messages, events and
// words cannot reach 2^32: the tile's lists would not fit in memory first.
std::uint32_t checkpoint_count(std::size_t count) {
  VEXA_INVARIANT(count <= UINT32_MAX, "a tile's encoding counts fit 32 bits");
  return static_cast<std::uint32_t>(count);
}

// Records a checkpoint after each group the lowering completes.
class CheckpointRecorder final : public ReceiveGroupObserver {
public:
  CheckpointRecorder(EncodedSchedule &program, CheckpointContext context)
      : program_(&program), context_(context) {}

  void group_lowered(const LoweredReceiveGroup &group) override {
    program_->checkpoints.push({
        .pair = group.pair,
        .deadline = group.pair ? group.deadline : 0,
        .senders_done = checkpoint_count(context_.senders_done),
        .events_done = checkpoint_count(context_.events_base + group.events_done),
        .words = checkpoint_count(program_->words.len()),
        .time = group.time,
    });
  }

private:
  EncodedSchedule *program_;
  CheckpointContext context_;
};

// Index of the first event later than `time`, not before `from`.
std::size_t first_event_after(const Chunked<ReceiveEvent> &events, std::size_t from,
                              std::uint32_t time) {
  const auto found =
      std::upper_bound(events.begin() + static_cast<std::ptrdiff_t>(from), events.end(), time,
                       [](std::uint32_t t, const ReceiveEvent &event) { return t < event.time; });
  return static_cast<std::size_t>(found - events.begin());
}

struct EncoderPosition {
  std::size_t senders_done = 0;
  std::size_t events_done = 0;
  std::uint32_t clock = 0;
};

// The program prefix a resumed encoding starts from: the base's words and
// checkpoints up to the resume checkpoint (sharing their chunks), or nothing.
EncoderPosition start_program(EncodedSchedule &program, const Chunked<ScheduledSenderRow> &messages,
                              const Chunked<ReceiveEvent> &events, std::uint32_t horizon,
                              const std::optional<EncodingBase> &base) {
  if (!base || !base->schedule)
    return {};
  const auto index = resume_checkpoint(*base, messages, events, horizon);
  if (!index)
    return {};
  const Checkpoint checkpoint = base->schedule->checkpoints[*index];
  program.words = base->schedule->words.clone();
  program.words.truncate(checkpoint.words);
  program.checkpoints = base->schedule->checkpoints.clone();
  program.checkpoints.truncate(*index + 1);
  return {checkpoint.senders_done, checkpoint.events_done, checkpoint.time};
}

ExchangeResult<void> append_record(EncodedSchedule &program, EncoderPosition &at,
                                   const Chunked<ReceiveEvent> &events, std::size_t end,
                                   std::uint32_t horizon) {
  const ChunkedSlice<ReceiveEvent> record = events.slice(at.events_done, end);
  const CheckpointContext context{at.senders_done, at.events_done};
  if (auto lowered = append_receive_events_record(program, at.clock, record.elements(), horizon,
                                                  SendPicPairAlignment::EvenWordIndex, context);
      !lowered)
    return lowered;
  at.events_done = end;
  return {};
}

ExchangeResult<void> append_message(EncodedSchedule &program, EncoderPosition &at,
                                    const ScheduledSenderRow &message,
                                    const Chunked<ReceiveEvent> &events) {
  // Controls at the message's start are applied before it; those after its
  // start up to and including its end ride on its sends.
  const std::size_t inside = first_event_after(events, at.events_done, message.start);
  if (auto before = append_record(program, at, events, inside, message.start); !before)
    return before;
  const std::size_t after = first_event_after(events, inside, message.end);
  const ChunkedSlice<ReceiveEvent> carried = events.slice(inside, after);
  if (auto sent = append_sender_message(program.words, at.clock, message, carried.elements());
      !sent)
    return sent;
  ++at.senders_done;
  at.events_done = after;
  program.checkpoints.push({.pair = false,
                            .deadline = 0,
                            .senders_done = checkpoint_count(at.senders_done),
                            .events_done = checkpoint_count(at.events_done),
                            .words = checkpoint_count(program.words.len()),
                            .time = at.clock});
  return {};
}

} // namespace

std::vector<std::uint32_t> EncodedSchedule::program_words() const {
  return std::vector<std::uint32_t>(words.begin(), words.end());
}

ExchangeResult<EncodedSchedule> build_scheduled_program(const Chunked<ScheduledSenderRow> &messages,
                                                        const Chunked<ReceiveEvent> &events,
                                                        std::uint32_t horizon,
                                                        const std::optional<EncodingBase> &base) {
  const auto checked_events =
      std::ranges::subrange(events.begin() + validation_start(base, events), events.end());
  if (auto checked = check_simultaneous_receive_controls(checked_events); !checked)
    return std::unexpected(checked.error());
  EncodedSchedule program;
  EncoderPosition at = start_program(program, messages, events, horizon, base);
  for (; at.senders_done < messages.len();) {
    if (auto appended = append_message(program, at, messages[at.senders_done], events); !appended)
      return std::unexpected(appended.error());
  }
  if (auto rest = append_record(program, at, events, events.len(), horizon); !rest)
    return std::unexpected(rest.error());
  program.words.push(layout::return_word);
  return program;
}

ExchangeResult<void> append_receive_events_record(EncodedSchedule &program, std::uint32_t &clock,
                                                  std::span<const ReceiveEvent> events,
                                                  std::uint32_t horizon,
                                                  SendPicPairAlignment alignment,
                                                  CheckpointContext context) {
  ChunkedWordSink sink(program.words);
  CheckpointRecorder recorder(program, context);
  return lower_receive_events(sink, clock, events, horizon, alignment, &recorder);
}

} // namespace vexa_exchange::encoding
