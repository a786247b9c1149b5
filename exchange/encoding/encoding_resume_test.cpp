#include "exchange/encoding/encoding_resume.hpp"

#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "exchange/diagnostic/program_validation.hpp"
#include "exchange/testing/encoding_messages.hpp"
#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange::encoding {
namespace {

using Words = std::vector<std::uint32_t>;
using Shared = std::shared_ptr<const EncodedSchedule>;

using namespace fixtures;

// A tile's schedule as the phase program builder keeps it, with the changes
// made since its last encoding.
struct Tile {
  Chunked<ScheduledSenderRow> messages;
  Chunked<ReceiveEvent> events;
  std::uint32_t horizon = 0;
  Shared base;
  std::size_t dirty_senders = 0;
  std::size_t dirty_receives = 0;

  std::optional<EncodingBase> encoding_base() const {
    if (!base)
      return std::nullopt;
    return EncodingBase{base, dirty_senders, dirty_receives};
  }
  // Makes `encoded` the base for the next changes.
  void encoded_as(Shared encoded) {
    base = std::move(encoded);
    dirty_senders = messages.len();
    dirty_receives = events.len();
  }
  void insert_message(ScheduledSenderRow row) {
    const auto at = std::upper_bound(
        messages.begin(), messages.end(), row.start,
        [](std::uint32_t start, const ScheduledSenderRow &m) { return start < m.start; });
    const auto index = static_cast<std::size_t>(at - messages.begin());
    messages.insert(index, row);
    dirty_senders = std::min(dirty_senders, index);
    horizon = std::max(horizon, row.end);
  }
  // Inserted after every event of equal or earlier time.
  void insert_event(ReceiveEvent event) {
    const auto at =
        std::upper_bound(events.begin(), events.end(), event.time,
                         [](std::uint32_t time, const ReceiveEvent &e) { return time < e.time; });
    const auto index = static_cast<std::size_t>(at - events.begin());
    events.insert(index, event);
    dirty_receives = std::min(dirty_receives, index);
    horizon = std::max(horizon, event.time);
  }
  void remove_event(std::size_t index) {
    events.remove(index);
    dirty_receives = std::min(dirty_receives, index);
  }

  ExchangeResult<EncodedSchedule> resumed() const {
    return build_scheduled_program(messages, events, horizon, encoding_base());
  }
  ExchangeResult<EncodedSchedule> scratch() const {
    return build_scheduled_program(messages, events, horizon, {});
  }
};

Shared encode_base(Tile &tile) {
  auto encoded = tile.scratch();
  EXPECT_TRUE(encoded) << encoded.error().debug();
  auto shared = std::make_shared<const EncodedSchedule>(std::move(*encoded));
  tile.encoded_as(shared);
  return shared;
}

// Words of `a` and `b` below `words` live in the same chunks.
bool shares_words(const EncodedSchedule &a, const EncodedSchedule &b, std::size_t words) {
  for (std::size_t k = 0; k < words / Chunked<std::uint32_t>::chunk_size; ++k) {
    if (a.words.chunk(k).data() != b.words.chunk(k).data())
      return false;
  }
  return true;
}

TEST(EncodingResume, AppendAtTheEndKeepsTheSharedPrefix) {
  Tile tile;
  for (std::uint32_t i = 0; i < 300; ++i) {
    tile.insert_message(message(100 * i + 20, 30, i));
    tile.insert_event(pointer(100 * i + 60));
    tile.insert_event(source(100 * i + 70));
    tile.insert_event(source(100 * i + 70 + 10, 0x640));
    tile.insert_event(pointer(100 * i + 80, 0x404));
    tile.insert_event(pointer(100 * i + 90, 0x10));
  }
  const Shared base = encode_base(tile);
  ASSERT_GT(base->words.len(), 5 * Chunked<std::uint32_t>::chunk_size);

  tile.insert_message(message(40000, 100, 7));
  const std::size_t last = base->checkpoints.len() - 1;
  EXPECT_EQ(resume_checkpoint(*tile.encoding_base(), tile.messages, tile.events, tile.horizon),
            last);
  const auto resumed = tile.resumed();
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->words, tile.scratch()->words);
  EXPECT_EQ(resumed->checkpoints, tile.scratch()->checkpoints);
  // Everything up to the last checkpoint is the base's own storage; only the
  // delay, the new message and `Return` are new.
  const std::size_t kept = base->checkpoints[last].words;
  EXPECT_TRUE(shares_words(*resumed, *base, kept));
  EXPECT_EQ(resumed->words.len() - kept, 4u);
  EXPECT_EQ(resumed->checkpoints.chunk(0).data(), base->checkpoints.chunk(0).data());
}

TEST(EncodingResume, SendPicPairWithAMovedDeadlineIsNotResumed) {
  // The SENDPICP at 9 is cut short by the horizon at 30; once the horizon
  // moves, or a control is added after it, its length changes. When it runs
  // its full 64 cycles a later control does not change it, but its recorded
  // deadline does.
  Tile raised;
  raised.insert_event(pointer(10));
  raised.insert_event(source(10));
  raised.horizon = 30;
  Tile capped = raised;
  capped.horizon = 500;
  for (Tile *tile : {&raised, &capped}) {
    const Shared base = encode_base(*tile);
    ASSERT_EQ(base->checkpoints.len(), 1u);
    ASSERT_TRUE(base->checkpoints[0].pair);
  }
  Tile later = raised;
  later.insert_event(pointer(60, 0x8));
  raised.horizon = 200;
  capped.insert_event(pointer(100, 0x8));
  for (const Tile *tile : {&raised, &later, &capped}) {
    EXPECT_EQ(
        resume_checkpoint(*tile->encoding_base(), tile->messages, tile->events, tile->horizon),
        std::nullopt);
    const auto resumed = tile->resumed();
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->words, tile->scratch()->words);
    EXPECT_EQ(resumed->checkpoints, tile->scratch()->checkpoints);
  }
  const Words words = raised.resumed()->program_words();
  ASSERT_EQ(classify_instruction(words[2]), InstructionKind::PicPairSend);
  EXPECT_EQ(short_send_words(words[2]), 64u);
}

TEST(EncodingResume, ControlAddedInsideAnEarlierMessageResumesBeforeIt) {
  Tile tile;
  tile.insert_message(message(10, 100));
  tile.insert_event(pointer(200));
  tile.insert_message(message(300, 50));
  const Shared base = encode_base(tile);
  tile.insert_event(source(50));
  const auto index =
      resume_checkpoint(*tile.encoding_base(), tile.messages, tile.events, tile.horizon);
  EXPECT_EQ(index, std::nullopt);
  const auto resumed = tile.resumed();
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->words, tile.scratch()->words);
  EXPECT_EQ(classify_instruction(resumed->words[2]), InstructionKind::PicSend);
}

TEST(EncodingResume, SimultaneousControlsAreCheckedFromTheStartOfTheirGroup) {
  // The new source joins the group of an unchanged one at cycle 5.
  Tile tile;
  tile.insert_event(source(5));
  tile.horizon = 10;
  encode_base(tile);
  tile.insert_event(source(5, 0x22));
  ASSERT_EQ(tile.dirty_receives, 1u);
  EXPECT_EQ(validation_start(tile.encoding_base(), tile.events), 0u);
  EXPECT_EQ(tile.resumed().error(),
            ExchangeError::schedule("incompatible simultaneous receive controls"));
}

// Random tile histories: after each batch of changes the resumed encoding
// must equal the encoding from nothing, words, checkpoints and errors alike,
// and the program must pass the checks the builder runs on finished programs.
class RandomTile {
public:
  explicit RandomTile(std::uint32_t seed) : rng_(seed) {}

  void change(Tile &tile) {
    switch (pick(0, 9)) {
    case 0:
    case 1:
    case 2:
      return add_message(tile, time_for(tile));
    case 3:
    case 4:
    case 5:
      return add_events(tile, std::max(time_for(tile), 1u));
    case 6:
      if (!tile.events.empty())
        tile.remove_event(pick(0, static_cast<std::uint32_t>(tile.events.len() - 1)));
      return;
    default:
      tile.horizon += pick(1, 30);
    }
  }

  std::uint32_t pick(std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(rng_);
  }

private:
  // Mostly after everything placed so far, as a growing schedule does; else
  // anywhere, or close to something already placed where the encoder's
  // choices depend on what follows.
  std::uint32_t time_for(const Tile &tile) {
    switch (pick(0, 5)) {
    case 0:
      return pick(0, tile.horizon);
    case 1:
      if (!tile.events.empty())
        return near(tile.events[pick(0, static_cast<std::uint32_t>(tile.events.len() - 1))].time);
      [[fallthrough]];
    case 2:
      if (!tile.messages.empty()) {
        const ScheduledSenderRow &m =
            tile.messages[pick(0, static_cast<std::uint32_t>(tile.messages.len() - 1))];
        return near(pick(0, 1) ? m.start : m.end);
      }
      [[fallthrough]];
    default:
      return tile.horizon + pick(0, 40);
    }
  }

  std::uint32_t near(std::uint32_t time) {
    const std::uint32_t delta = pick(0, 70);
    return delta < 4 ? time - std::min(time, delta) : time + delta - 4;
  }

  void add_message(Tile &tile, std::uint32_t start) {
    const std::uint32_t count = pick(0, 9) == 0 ? pick(65, 5000) : pick(1, 80);
    const ScheduledSenderRow row = message(start, count, pick(0, 0x1000));
    for (const ScheduledSenderRow &other : tile.messages) {
      if (row.start < other.end && other.start < row.end)
        return;
    }
    tile.insert_message(row);
  }

  void add_events(Tile &tile, std::uint32_t time) {
    switch (pick(0, 5)) {
    case 0:
    case 1:
      tile.insert_event(pointer(time, pick(0, 0x3FFFF)));
      tile.insert_event(source(time, pick(0, 1) ? 0x640 : pick(0, 0x63F)));
      return;
    case 2:
      return tile.insert_event(pointer(time, pick(0, 0x3FFFF)));
    case 3:
      return tile.insert_event(source(time, pick(0, 0x3FFF)));
    case 4:
      return tile.insert_event(ReceiveEvent::pic(time, (1u << 18) | pick(0, 2)));
    default:
      return tile.insert_event(
          ReceiveEvent::pic(time, pick(0, 0x3FFFF), ReceiveEventKind::PairedPointer));
    }
  }

  std::mt19937 rng_;
};

TEST(EncodingResume, ResumedEncodingEqualsEncodingFromNothing) {
  std::size_t compared = 0;
  std::size_t encodable = 0;
  std::size_t resumed_late = 0;
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    RandomTile random(seed);
    Tile tile;
    encode_base(tile);
    for (int round = 0; round < 600; ++round) {
      const Tile before = tile;
      const std::uint32_t changes = random.pick(1, 3);
      for (std::uint32_t i = 0; i < changes; ++i)
        random.change(tile);
      const auto scratch = tile.scratch();
      const auto resumed = tile.resumed();
      ++compared;
      ASSERT_EQ(resumed.has_value(), scratch.has_value()) << "seed " << seed << " round " << round;
      if (!scratch) {
        EXPECT_EQ(resumed.error(), scratch.error()) << "seed " << seed << " round " << round;
        tile = before;
        continue;
      }
      ++encodable;
      ASSERT_EQ(resumed->words, scratch->words) << "seed " << seed << " round " << round;
      ASSERT_EQ(resumed->checkpoints, scratch->checkpoints)
          << "seed " << seed << " round " << round;
      // Every program decodes back to the schedule it was built from.
      const auto checked = diagnostic::validate_program_words(
          0, tile.horizon, tile.events, tile.messages, scratch->program_words());
      ASSERT_TRUE(checked) << checked.error().debug() << " seed " << seed << " round " << round;
      const auto from =
          resume_checkpoint(*tile.encoding_base(), tile.messages, tile.events, tile.horizon);
      if (from) {
        const std::size_t kept = tile.base->checkpoints[*from].words;
        EXPECT_TRUE(shares_words(*resumed, *tile.base, kept));
        resumed_late += kept >= Chunked<std::uint32_t>::chunk_size ? 1 : 0;
      }
      tile.encoded_as(std::make_shared<const EncodedSchedule>(*resumed));
    }
  }
  // The histories must actually grow long and stay mostly encodable for the
  // comparison to mean anything.
  EXPECT_GT(encodable, compared / 3);
  EXPECT_GT(resumed_late, compared / 10);
}

} // namespace
} // namespace vexa_exchange::encoding
