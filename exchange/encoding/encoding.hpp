// Encoding one tile's exchange program from its schedule.
//
// A tile issues one instruction at a time, so its outgoing messages and the
// receive controls it must apply are merged into a single instruction stream:
// delays fill the gaps, messages become `Explicit`/`Offset` sends, and a
// control that falls inside a message rides on the send itself (a `Pic` send,
// or a SENDPICP for a coincident pointer and source).
//
// The scheduler re-encodes a tile after every change, so encoding is
// incremental. A checkpoint is recorded after every lowered group of receive
// events and after every message; a later encoding of the same tile resumes
// from the last checkpoint that the change left valid, sharing the words and
// checkpoints before it with the earlier encoding (copy-on-write chunks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "exchange/chunked.hpp"
#include "exchange/exchange_error.hpp"
#include "exchange/words/receive_event.hpp"
#include "exchange/words/receive_lowering.hpp"
#include "exchange/words/scheduled_sender_row.hpp"

namespace vexa_exchange::encoding {

// The encoder's state at one step boundary: everything a resumed encoding
// needs to carry on as if it had encoded the prefix itself. A tile keeps one
// per message and per group of simultaneous receive events, in every
// encoding alive, so the record is kept to 32-bit fields: a tile's messages,
// events and program words are counted far below 2^32 (the encoder checks).
struct Checkpoint {
  // The step emitted a SENDPICP for a coincident pair; its length depended on
  // `deadline`, so a resume must see the same deadline.
  bool pair = false;
  // For a pair: the cycle the SENDPICP length was computed from (next event
  // time - 1, or the lowered record's horizon). 0 otherwise.
  std::uint32_t deadline = 0;
  // Outgoing messages fully emitted before this point.
  std::uint32_t senders_done = 0;
  // Receive events consumed before this point.
  std::uint32_t events_done = 0;
  // Program words written before this point.
  std::uint32_t words = 0;
  // Cycle at which the next instruction starts.
  std::uint32_t time = 0;

  friend bool operator==(const Checkpoint &, const Checkpoint &) = default;
};

// A tile's encoded program: no leading sync (word 0 runs at cycle 0), last
// word `Return`. Immutable once built and shared by reference.
struct EncodedSchedule {
  Chunked<Checkpoint> checkpoints;
  Chunked<std::uint32_t> words;

  // The program as one contiguous list.
  std::vector<std::uint32_t> program_words() const;
};

// An earlier encoding of the same tile and the lowest message and event
// indices changed since it was built.
struct EncodingBase {
  std::shared_ptr<const EncodedSchedule> schedule;
  std::size_t dirty_senders = 0;
  std::size_t dirty_receives = 0;
};

// Encodes a tile: `messages` ordered by start, `events` ordered by time, the
// program running until `horizon`. With a base, resumes from the base's last
// valid checkpoint.
ExchangeResult<EncodedSchedule> build_scheduled_program(const Chunked<ScheduledSenderRow> &messages,
                                                        const Chunked<ReceiveEvent> &events,
                                                        std::uint32_t horizon,
                                                        const std::optional<EncodingBase> &base);

// Where the checkpoints of a lowered record point into the tile's lists.
struct CheckpointContext {
  // Index of the message encoded after the record.
  std::size_t senders_done = 0;
  // Index in the tile's events of the first event of the record.
  std::size_t events_base = 0;
};

// Lowers `events` (a run of the tile's events, sorted by time) from `clock`
// up to `horizon` and pushes a checkpoint after each group of equal-time
// events. On success `clock` is the horizon.
ExchangeResult<void> append_receive_events_record(EncodedSchedule &program, std::uint32_t &clock,
                                                  std::span<const ReceiveEvent> events,
                                                  std::uint32_t horizon,
                                                  SendPicPairAlignment alignment,
                                                  CheckpointContext context);

// Emits one message starting at `message.start` (after delays from `clock`),
// carrying `events` - the controls that take effect inside the message - on
// its sends. On success `clock` is `message.end`.
ExchangeResult<void> append_sender_message(Chunked<std::uint32_t> &words, std::uint32_t &clock,
                                           const ScheduledSenderRow &message,
                                           std::span<const ReceiveEvent> events);

// Progress through one message's payload.
struct SenderMessageState {
  // The row's `Explicit` send; its operand and send control are kept.
  std::uint32_t template_word = 0;
  // Send control of the message (bits 0-2 of the template).
  std::uint8_t control = 0;
  // Payload words still to send.
  std::uint32_t remaining = 0;
  // Payload words already sent.
  std::uint32_t sent = 0;
  // Whether the `Explicit` send that opens the message has been emitted.
  bool initial_sent = false;
};

// Reads the payload of a sender row: its one `Explicit` send and the total
// length of its `Explicit` and `Offset` sends.
ExchangeResult<SenderMessageState> sender_message_state(const InstructionRow &row);

// Emits `count` plain payload words of the message as `Explicit`/`Offset`
// sends. With alignment the words written end at an even program index, so
// that a SENDPICP can follow.
ExchangeResult<void> emit_sender_words(Chunked<std::uint32_t> &words, std::uint32_t &clock,
                                       SenderMessageState &state, std::uint32_t count,
                                       SendPicPairAlignment alignment);

} // namespace vexa_exchange::encoding
