#include "exchange/encoding/encoding.hpp"

#include <gtest/gtest.h>

#include "exchange/testing/encoding_messages.hpp"
#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange::encoding {
namespace {

using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t ret = layout::return_word;

using namespace fixtures;

ExchangeResult<Words> encode(std::initializer_list<ScheduledSenderRow> messages,
                             std::initializer_list<ReceiveEvent> events, std::uint32_t horizon) {
  const auto encoded = build_scheduled_program(chunked(messages), chunked(events), horizon, {});
  if (!encoded)
    return std::unexpected(encoded.error());
  return encoded->program_words();
}

// The encoder's `Schedule` error of `context`; the alignment fault carries its
// own mark.
ExchangeError schedule_error(std::string_view context) {
  const ExchangeError alignment = ExchangeError::instruction_alignment();
  return context == alignment.context() ? alignment : ExchangeError::schedule(context);
}

TEST(Encoding, EmptyTileIsAReturn) {
  const auto encoded = build_scheduled_program({}, {}, 0, {});
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->program_words(), Words{0x43A00000});
  EXPECT_EQ(encoded->checkpoints.len(), 0u);
}

TEST(Encoding, SingleControlThenDelayToTheHorizon) {
  EXPECT_EQ(encode({}, {pointer(10, 0x55)}, 20),
            (Words{pic_control_word(10, 0x55), delay_word(10), ret}));
  EXPECT_EQ(pic_control_word(10, 0x55) >> 19 & 0x7F, 9u);
}

TEST(Encoding, PlainMessageSplitsIntoExplicitAndOffsetSends) {
  EXPECT_EQ(encode({message(0, 100, 0x40, 1)}, {}, 100),
            (Words{explicit_send_word(64, 0x40, 1), offset_send_word(36, 1), ret}));
  // A later start is reached with a delay; the horizon may lie beyond the end.
  EXPECT_EQ(encode({message(7, 3, 0x40, 2)}, {}, 12),
            (Words{delay_word(7), explicit_send_word(3, 0x40, 2), delay_word(2), ret}));
}

TEST(Encoding, ControlsAtAMessageStartComeBeforeIt) {
  EXPECT_EQ(encode({message(10, 5)}, {source(10)}, 15),
            (Words{xpic_control_word(10, 0x123), explicit_send_word(5, 0, 1), ret}));
}

TEST(Encoding, SingleControlInsideAMessageRidesOnAPicSend) {
  const auto words = encode({message(0, 100, 0x100, 1)}, {source(10)}, 100);
  ASSERT_TRUE(words);
  // Nine words leave before the carrying send, which starts at cycle 9.
  EXPECT_EQ(*words, (Words{explicit_send_word(9, 0x100, 1), pic_send_word_with_xpic(64, 0x123),
                           offset_send_word(27, 1), ret}));
  EXPECT_EQ((*words)[1] & (1u << 19), 0u);

  // A control at the message's last cycle: the carrying send is the last word.
  EXPECT_EQ(encode({message(0, 10, 0x100, 1)}, {pointer(10, 0x77)}, 10),
            (Words{explicit_send_word(9, 0x100, 1), pic_send_word_with_pic(1, 0x77), ret}));
}

TEST(Encoding, CoincidentPairInsideAMessageContinuesTheSourceOperand) {
  const auto words = encode({message(0, 100, 0x100, 5)}, {pointer(10), source(10)}, 100);
  ASSERT_TRUE(words);
  // Nine words before the SENDPICP would leave it at an odd index: the
  // opening send is split into 1 + 8 words so that it starts at word 2.
  const PicPairWords pair = pic_pair_words(64, 0x100 + 9, 5, 0x123, 0x400);
  EXPECT_EQ(*words, (Words{explicit_send_word(1, 0x100, 5), offset_send_word(8, 5), pair[0],
                           pair[1], offset_send_word(27, 5), ret}));
}

TEST(Encoding, ControlsInsideAMessageLeaveRoomForTheNextOne) {
  // The Pic send at 24 could run until 34, where the next carrying send
  // starts, but that SENDPICP would then sit at an odd word: one cycle is
  // kept back and sent as a 1-word `Offset` send in front of it.
  const auto words = encode({message(5, 100, 0, 1)},
                            {pointer(5, 0x10), source(25), pointer(35), source(35, 0x640)}, 105);
  ASSERT_TRUE(words);
  const PicPairWords pair = pic_pair_words(64, 29, 1, 0x640, 0x400);
  EXPECT_EQ(*words, (Words{pic_control_word(5, 0x10), explicit_send_word(19, 0, 1),
                           pic_send_word_with_xpic(9, 0x123), offset_send_word(1, 1), pair[0],
                           pair[1], offset_send_word(7, 1), ret}));
}

TEST(Encoding, CheckpointsFollowEveryGroupAndMessage) {
  const auto encoded =
      build_scheduled_program(chunked({message(20, 4)}),
                              chunked({pointer(5), pointer(10), source(10), source(40)}), 50, {});
  ASSERT_TRUE(encoded);
  // The SENDPICP lasts until the message starts: its deadline is the record's end.
  const PicPairWords pair = pic_pair_words(11, 0, 0, 0x123, 0x400);
  EXPECT_EQ(encoded->program_words(), (Words{pic_control_word(5, 0x400), delay_word(4), pair[0],
                                             pair[1], explicit_send_word(4, 0, 1),
                                             xpic_control_word(16, 0x123), delay_word(10), ret}));
  const std::vector<Checkpoint> expected = {
      {.pair = false, .deadline = 0, .senders_done = 0, .events_done = 1, .words = 1, .time = 5},
      {.pair = true, .deadline = 20, .senders_done = 0, .events_done = 3, .words = 4, .time = 20},
      {.pair = false, .deadline = 0, .senders_done = 1, .events_done = 3, .words = 5, .time = 24},
      {.pair = false, .deadline = 0, .senders_done = 1, .events_done = 4, .words = 6, .time = 40},
  };
  EXPECT_EQ(std::vector<Checkpoint>(encoded->checkpoints.begin(), encoded->checkpoints.end()),
            expected);
}

struct FailingTile {
  const char *name;
  std::vector<ScheduledSenderRow> messages;
  std::vector<ReceiveEvent> events;
  std::uint32_t horizon;
  std::string_view error;
};

ScheduledSenderRow with_row(ScheduledSenderRow message, InstructionRow row) {
  message.words = row;
  return message;
}

TEST(Encoding, UnencodableTilesFailWithTheirReason) {
  InstructionRow two_explicit = sender_row(4);
  two_explicit[2] = explicit_send_word(4, 0, 1);
  two_explicit[3] = ret;
  InstructionRow no_payload{layout::phase_entry_sync, delay_word(4), ret};
  const FailingTile cases[] = {
      {"three controls at once",
       {},
       {pointer(5), source(5), source(5)},
       10,
       "incompatible simultaneous receive controls"},
      {"paired format with a source",
       {},
       {ReceiveEvent::pic(5, 1u << 18), source(5)},
       10,
       "incompatible simultaneous receive controls"},
      {"overlapping messages", {message(0, 10), message(5, 10)}, {}, 20, "plan delay order"},
      {"two initial sends",
       {with_row(message(0, 8), two_explicit)},
       {},
       8,
       "multiple initial sends"},
      {"no initial send", {with_row(message(0, 4), no_payload)}, {}, 8, "sender payload"},
      {"control past a short row's payload",
       {{sender_row(10), 0, 20}},
       {source(15)},
       20,
       "send control beyond payload"},
      {"row shorter than the message", {{sender_row(10), 0, 20}}, {}, 20, "sender payload horizon"},
      {"control right after the start",
       {message(0, 10)},
       {source(1)},
       10,
       "unencodable initial send control"},
      {"pair right after one word",
       {message(0, 10)},
       {pointer(2), source(2)},
       10,
       "SENDPICP instruction alignment"},
      {"pair operand beyond 18 bits",
       {message(0, 10, 0x3FFFF)},
       {pointer(4), source(4)},
       10,
       "SENDPICP operand"},
      {"message after the horizon", {message(0, 10)}, {}, 5, "plan delay order"},
      {"pair at phase entry", {}, {pointer(0), source(0)}, 10, "receive control at phase entry"},
  };
  for (const FailingTile &tile : cases) {
    Chunked<ScheduledSenderRow> messages;
    messages.extend(tile.messages);
    Chunked<ReceiveEvent> events;
    events.extend(tile.events);
    const auto encoded = build_scheduled_program(messages, events, tile.horizon, {});
    ASSERT_FALSE(encoded) << tile.name;
    EXPECT_EQ(encoded.error(), schedule_error(tile.error)) << tile.name;
  }
}

// Failures only reachable by calling the message encoder with inputs the
// tile encoder never passes (events out of order or outside the message).
TEST(SenderMessage, RejectsControlsItCannotCarry) {
  struct Case {
    const char *name;
    ScheduledSenderRow message;
    std::vector<ReceiveEvent> events;
    std::string_view error;
  };
  const Case cases[] = {
      {"control at phase entry", message(0, 10), {source(0)}, "send control at phase entry"},
      {"control at the start", message(5, 10), {source(5)}, "send control order"},
      {"controls out of order", message(0, 20), {source(10), pointer(5)}, "send control order"},
      {"control after the end",
       {sender_row(20), 0, 9},
       {source(10)},
       "empty receive-control continuation"},
      {"two PIC controls", message(0, 20), {pointer(10), pointer(10, 1)}, "SENDPICP XPIC control"},
      {"two XPIC controls",
       message(0, 20),
       {source(10), source(10, 0x640)},
       "SENDPICP PIC control"},
  };
  for (const Case &c : cases) {
    Chunked<std::uint32_t> words;
    std::uint32_t clock = 0;
    const auto sent = append_sender_message(words, clock, c.message, c.events);
    ASSERT_FALSE(sent) << c.name;
    EXPECT_EQ(sent.error(), schedule_error(c.error)) << c.name;
  }
}

TEST(SenderMessage, EmitsPayloadWordsInAlignedChunks) {
  auto state = sender_message_state(sender_row(9000, 0x10, 3));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->remaining, 9000u);
  EXPECT_EQ(state->control, 3);

  Chunked<std::uint32_t> words;
  std::uint32_t clock = 0;
  EXPECT_EQ(emit_sender_words(words, clock, *state, 9001, SendPicPairAlignment::Free).error(),
            schedule_error("sender payload overflow"));
  EXPECT_EQ(emit_sender_words(words, clock, *state, 0, SendPicPairAlignment::Free).error(),
            schedule_error("unencodable initial send control"));
  // 64 + 4096 + 40 words would be three sends; alignment splits the last
  // chunk of more than one word into 1 + the rest.
  ASSERT_TRUE(emit_sender_words(words, clock, *state, 4200, SendPicPairAlignment::EvenWordIndex));
  EXPECT_EQ(std::vector<std::uint32_t>(words.begin(), words.end()),
            (Words{explicit_send_word(64, 0x10, 3), offset_send_word(4096, 3),
                   offset_send_word(1, 3), offset_send_word(39, 3)}));
  EXPECT_EQ(clock, 4200u);
  EXPECT_EQ(state->sent, 4200u);
  EXPECT_EQ(state->remaining, 4800u);
  ASSERT_TRUE(emit_sender_words(words, clock, *state, 0, SendPicPairAlignment::EvenWordIndex));

  // One word after an even count cannot be split to stay even.
  EXPECT_EQ(emit_sender_words(words, clock, *state, 1, SendPicPairAlignment::EvenWordIndex).error(),
            schedule_error("SENDPICP instruction alignment"));
  // A message that opens with the split: the `Explicit` send takes 1 word.
  SenderMessageState fresh = *sender_message_state(sender_row(10, 0x10, 3));
  Chunked<std::uint32_t> opening;
  std::uint32_t at = 0;
  ASSERT_TRUE(emit_sender_words(opening, at, fresh, 5, SendPicPairAlignment::EvenWordIndex));
  EXPECT_EQ(std::vector<std::uint32_t>(opening.begin(), opening.end()),
            (Words{explicit_send_word(1, 0x10, 3), offset_send_word(4, 3)}));
  // Nothing to send after an odd count cannot be fixed either.
  opening.push(delay_word(1));
  EXPECT_EQ(emit_sender_words(opening, at, fresh, 0, SendPicPairAlignment::EvenWordIndex).error(),
            schedule_error("SENDPICP instruction alignment"));

  SenderMessageState no_template{
      .template_word = offset_send_word(4, 1), .control = 1, .remaining = 4};
  EXPECT_EQ(emit_sender_words(words, clock, no_template, 4, SendPicPairAlignment::Free).error(),
            schedule_error("initial send size"));
}

} // namespace
} // namespace vexa_exchange::encoding
