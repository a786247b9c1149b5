#include "exchange/builder/message_gaps.hpp"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/builder/placement_rules.hpp"
#include "exchange/builder/tile_program_schedule.hpp"

namespace vexa_exchange {
namespace {

// A tile whose messages are built at random next to a plain list of them:
// mostly back-to-back runs, appended or slipped into an earlier gap, so the
// index sees insertions that shift every later chunk.
struct RandomHistory {
  TileProgramSchedule tile;
  std::vector<ScheduledSenderRow> plain;
};

RandomHistory random_history(std::uint32_t messages, std::uint32_t seed) {
  std::mt19937 random(seed);
  const std::vector<std::uint32_t> gaps = {0, 0, 0, 0, 1, 2, 3, 7, 40};
  const auto pick = [&](std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random);
  };
  RandomHistory history;
  std::uint32_t horizon = 0;
  while (history.plain.size() < messages) {
    std::size_t at = history.plain.size();
    ScheduledSenderRow row;
    if (at > 1 && pick(8) == 0) {
      // Into the gap after a random earlier message, when it is wide enough.
      const std::size_t k = pick(static_cast<std::uint32_t>(at - 1));
      const std::uint32_t gap = history.plain[k + 1].start - history.plain[k].end;
      if (gap < 2)
        continue;
      row.start = history.plain[k].end + pick(gap - 1);
      row.end = row.start + 1;
      at = k + 1;
    } else {
      row.start = horizon + gaps[pick(static_cast<std::uint32_t>(gaps.size()))];
      row.end = row.start + 1 + pick(4);
      horizon = row.end;
    }
    history.tile.insert_sender(at, row);
    history.plain.insert(history.plain.begin() + static_cast<std::ptrdiff_t>(at), row);
  }
  return history;
}

std::size_t plain_first_followed_by_gap(const std::vector<ScheduledSenderRow> &plain,
                                        std::size_t index, std::uint32_t length) {
  for (std::size_t k = index; k + 1 < plain.size(); ++k)
    if (plain[k + 1].start - plain[k].end >= length)
      return k;
  return plain.size() - 1;
}

// The sender pass's walk over messages, without its control check: from
// `start`, past every message the payload of `length` cycles would overlap,
// either one message at a time or a busy run at a time.
std::uint32_t walk_one_at_a_time(const TileProgramSchedule &tile, std::uint32_t start,
                                 std::uint32_t length) {
  for (;;) {
    const std::size_t next = first_message_ending_after(tile, start);
    if (next == tile.senders().len() || tile.senders()[next].start >= start + length)
      return start;
    start = tile.senders()[next].end;
  }
}

std::uint32_t walk_by_runs(const TileProgramSchedule &tile, std::uint32_t start,
                           std::uint32_t length) {
  for (;;) {
    const std::size_t next = first_message_ending_after(tile, start);
    if (next == tile.senders().len() || tile.senders()[next].start >= start + length)
      return start;
    start = tile.senders()[end_of_busy_run(tile, next, length)].end;
  }
}

TEST(MessageGaps, FindsTheFirstWideEnoughGapAsAPlainScanDoes) {
  // 40 messages fit one chunk; 20,000 need two levels above the chunks.
  for (const std::uint32_t messages : {1u, 40u, 300u, 20000u}) {
    const RandomHistory history = random_history(messages, messages);
    std::mt19937 random(7);
    for (int query = 0; query < 2000; ++query) {
      const std::size_t index =
          std::uniform_int_distribution<std::size_t>(0, history.plain.size() - 1)(random);
      const std::uint32_t length = std::uniform_int_distribution<std::uint32_t>(0, 45)(random);
      ASSERT_EQ(end_of_busy_run(history.tile, index, length),
                plain_first_followed_by_gap(history.plain, index, length))
          << messages << " messages, from " << index << ", length " << length;
    }
  }
}

TEST(MessageGaps, SenderWalkByRunsEndsWhereTheOneByOneWalkDoes) {
  const RandomHistory history = random_history(5000, 3);
  const std::uint32_t horizon = history.plain.back().end;
  std::mt19937 random(11);
  for (int query = 0; query < 3000; ++query) {
    const std::uint32_t start = std::uniform_int_distribution<std::uint32_t>(0, horizon)(random);
    const std::uint32_t length = std::uniform_int_distribution<std::uint32_t>(1, 12)(random);
    ASSERT_EQ(walk_by_runs(history.tile, start, length),
              walk_one_at_a_time(history.tile, start, length))
        << "from " << start << ", length " << length;
  }
}

TEST(MessageGaps, ACopyKeepsItsOwnIndexWhenTheOriginalChanges) {
  RandomHistory history = random_history(600, 5);
  const TileProgramSchedule copy = history.tile;
  // Close every gap after the first message in the original only.
  ScheduledSenderRow filler{.start = history.plain[0].end, .end = history.plain[1].start};
  if (filler.end > filler.start)
    history.tile.insert_sender(1, filler);
  EXPECT_EQ(end_of_busy_run(copy, 0, 1), plain_first_followed_by_gap(history.plain, 0, 1));
}

} // namespace
} // namespace vexa_exchange
