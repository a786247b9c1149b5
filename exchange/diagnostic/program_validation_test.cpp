/*
 * Tests the program checks three ways. Programs the encoder builds for several schedules must
 * pass. Hand-written words must fail with the first check that breaks, or pass where a case says
 * so. The debug event for a control mismatch must carry exact fields. The Tile helper turns plain
 * vectors into the chunked lists the validator takes, and the log test checks each logged line in
 * its own child process.
 */
#include "exchange/diagnostic/program_validation.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "exchange/encoding/encoding.hpp"
#include "exchange/words/instruction_word.hpp"
#include "runtime/testing/log_capture.hpp"

namespace vexa_exchange::diagnostic {
namespace {

using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t ret = layout::return_word;

// The validator reads only start and end from a message; the row is filled with a sync, one
// explicit send of end - start words and a return.
ScheduledSenderRow message(std::uint32_t start, std::uint32_t end) {
  InstructionRow row{layout::phase_entry_sync, explicit_send_word(end - start, 0, 1), ret};
  return {row, start, end};
}

// One tile's schedule: its messages, its receive events and the horizon the program must last.
struct Tile {
  std::vector<ScheduledSenderRow> messages;
  std::vector<ReceiveEvent> events;
  std::uint32_t horizon;

  // Rebuilds the chunked lists on every call; tile defaults to 0 because only the logged event
  // shows it.
  ExchangeResult<void> validate(const Words &words, std::uint16_t tile = 0) const {
    Chunked<ScheduledSenderRow> chunked_messages;
    chunked_messages.extend(messages);
    Chunked<ReceiveEvent> chunked_events;
    chunked_events.extend(events);
    return validate_program_words(tile, horizon, chunked_events, chunked_messages, words);
  }
};

TEST(ProgramValidation, EncodedProgramsPass) {
  // Covers an empty tile with horizon 0, one message with a PIC and an XPIC event, back-to-back
  // messages with PIC and XPIC events at the same cycle, and a long idle tile.
  const Tile tiles[] = {
      {{}, {}, 0},
      {{message(5, 60)}, {ReceiveEvent::pic(5, 0x10), ReceiveEvent::xpic(20, 0x123)}, 70},
      {{message(0, 30), message(30, 50)},
       {ReceiveEvent::pic(10, 0x400), ReceiveEvent::xpic(10, 0x640), ReceiveEvent::pic(40, 1)},
       80},
      {{}, {ReceiveEvent::pic(10, 0x400), ReceiveEvent::xpic(10, 0x123)}, 5000},
  };
  for (const Tile &tile : tiles) {
    Chunked<ScheduledSenderRow> messages;
    messages.extend(tile.messages);
    Chunked<ReceiveEvent> events;
    events.extend(tile.events);
    // No base is given, so each program is encoded from scratch.
    const auto encoded = encoding::build_scheduled_program(messages, events, tile.horizon, {});
    ASSERT_TRUE(encoded);
    EXPECT_TRUE(tile.validate(encoded->program_words()));
  }
}

TEST(ProgramValidation, ReportsTheFirstFailingCheck) {
  const PicPairWords quiet = pic_pair_words(1, 0, 0, 0x123, 0x400);
  const PicPairWords sending = pic_pair_words(1, 0, 1, 0x123, 0x400);
  const std::vector<ReceiveEvent> pair = {ReceiveEvent::pic(10, 0x400),
                                          ReceiveEvent::xpic(10, 0x123)};
  struct Case {
    const char *name;
    Tile tile;
    Words words;
    std::string_view error; // empty: the program passes
  };
  // Cases after the first reach later checks only because the earlier ones pass: decode, horizon,
  // unknown words, controls, coverage, then containment.
  const Case cases[] = {
      {"truncated", {{}, {}, 0}, {0xF0000000}, "truncated SENDPICP payload"},
      {"length before unknown words",
       {{}, {}, 5},
       {1, delay_word(9), ret},
       "encoded tile horizon mismatch"},
      {"unknown word",
       {{}, {}, 9},
       {1, delay_word(9), ret},
       "unknown encoded exchange instruction"},
      {"control late",
       {{}, {ReceiveEvent::pic(10, 5)}, 11},
       {pic_control_word(11, 5), ret},
       "encoded incoming-control mismatch"},
      {"control missing",
       {{}, {ReceiveEvent::pic(5, 5)}, 10},
       {delay_word(10), ret},
       "encoded incoming-control mismatch"},
      {"control value",
       {{}, {ReceiveEvent::xpic(10, 0x123)}, 10},
       {xpic_control_word(10, 0x124), ret},
       "encoded incoming-control mismatch"},
      {"SENDPICP that only carries controls",
       {{}, pair, 10},
       {delay_word(9), quiet[0], quiet[1], ret},
       ""},
      {"SENDPICP that sends outside a message",
       {{}, pair, 10},
       {delay_word(9), sending[0], sending[1], ret},
       "unexpected encoded outgoing interval"},
      {"message ends early",
       {{message(0, 10)}, {}, 10},
       {explicit_send_word(9, 0, 1), delay_word(1), ret},
       "encoded sender interval mismatch"},
      {"gap inside a message",
       {{message(0, 10)}, {}, 11},
       {explicit_send_word(5, 0, 1), delay_word(1), offset_send_word(5, 1), ret},
       "encoded sender interval mismatch"},
      {"message starts late",
       {{message(2, 12)}, {}, 12},
       {explicit_send_word(10, 0, 1), delay_word(2), ret},
       "encoded sender interval mismatch"},
      {"message never sent",
       {{message(2, 12)}, {}, 12},
       {delay_word(12), ret},
       "encoded sender interval mismatch"},
      {"send after the message",
       {{message(0, 5)}, {}, 8},
       {explicit_send_word(5, 0, 1), explicit_send_word(3, 0, 1), ret},
       "unexpected encoded outgoing interval"},
      {"messages sent back to back",
       {{message(0, 5), message(5, 8)}, {}, 8},
       {explicit_send_word(5, 0, 1), explicit_send_word(3, 0, 1), ret},
       ""},
  };
  for (const Case &c : cases) {
    // A case with an empty error must pass; any other case must fail with exactly that schedule
    // error.
    const auto checked = c.tile.validate(c.words);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << c.name << ": " << checked.error().debug();
    } else {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error(), ExchangeError::schedule(c.error)) << c.name;
    }
  }
}

std::string contents(std::FILE *file) {
  // Flushing before rewinding makes buffered log output visible to the reads that follow.
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, read);
  return text;
}

// The sink is process-wide, so the event is observed in a child process; the
// child exits 0 when the logged line (after its time stamp) is as expected.
void expect_logged(const Tile &tile, const Words &words, const std::string &expected) {
  std::FILE *file = std::tmpfile();
  vexa_runtime::test::capture_logs({.filter = "vexa_exchange::diagnostic=debug", .into = file});
  const auto checked = tile.validate(words, 7);
  const std::string line = contents(file);
  // Drops everything up to the first space, the time stamp. If there is no space, find returns
  // npos and npos + 1 wraps to 0, so the whole text is kept.
  const std::string logged = line.substr(line.find(' ') + 1);
  // On failure the child prints what it logged to stderr and exits 1, so the death test reports
  // the difference.
  if (checked || logged != expected) {
    std::fprintf(stderr, "%s", logged.c_str());
    std::exit(1);
  }
  std::exit(0);
}

TEST(ProgramValidationDeathTest, ControlMismatchIsLoggedAtDebug) {
  // The control for 5 ends at 11 rather than 10, so the first mismatch is at index 1. Both windows
  // hold the whole two-entry lists, since from is 0 and to is min(2, 5).
  const Tile moved = {{}, {ReceiveEvent::pic(5, 1), ReceiveEvent::pic(10, 5)}, 11};
  EXPECT_EXIT(expect_logged(moved, {pic_control_word(5, 1), pic_control_word(6, 5), ret},
                            "DEBUG vexa_exchange::diagnostic: encoded incoming controls differ "
                            "from the phase schedule tile=7 first_mismatch=1 actual_len=2 "
                            "expected_len=2 "
                            "actual=\"(11, IncomingControl { stream: Pic, value: 5 })\" "
                            "expected=\"(10, IncomingControl { stream: Pic, value: 5 })\" "
                            "actual_window=\"[(5, IncomingControl { stream: Pic, value: 1 }), "
                            "(11, IncomingControl { stream: Pic, value: 5 })]\" "
                            "expected_window=\"[(5, IncomingControl { stream: Pic, value: 1 }), "
                            "(10, IncomingControl { stream: Pic, value: 5 })]\"\n"),
              testing::ExitedWithCode(0), "");
  // No control is encoded, so the actual side is empty: its entry and window print "None" and the
  // first mismatch is 0; 0x640 shows as 1600.
  const Tile missing = {{}, {ReceiveEvent::xpic(10, 0x640)}, 10};
  EXPECT_EXIT(expect_logged(missing, {delay_word(10), ret},
                            "DEBUG vexa_exchange::diagnostic: encoded incoming controls differ "
                            "from the phase schedule tile=7 first_mismatch=0 actual_len=0 "
                            "expected_len=1 actual=\"None\" "
                            "expected=\"(10, IncomingControl { stream: Xpic, value: 1600 })\" "
                            "actual_window=\"None\" "
                            "expected_window=\"[(10, IncomingControl { stream: Xpic, value: "
                            "1600 })]\"\n"),
              testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vexa_exchange::diagnostic
