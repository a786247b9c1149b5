// The judge's answer is the first interesting candidate in the search's
// order whatever the number of jobs and whatever order the tests finish in;
// its count is the one-at-a-time count; running tests never share a slot.
#include "tools/reduce/ordered_judge.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace replaykit_reduce {
namespace {

using vexa_codegen::exchange::ExchangeScheduleSnapshot;

// Candidates carry their position in the tile count.
ExchangeScheduleSnapshot at(std::size_t position) {
  return {.schema_version = 3, .tile_count = static_cast<std::uint16_t>(position), .phases = {}};
}

// Earlier candidates take longer, so that later ones finish first.
void stagger(const ExchangeScheduleSnapshot &candidate) {
  std::this_thread::sleep_for(std::chrono::microseconds(300 * (10 - candidate.tile_count % 10)));
}

TEST(OrderedJudge, FirstInterestingInOrderForEveryJobCount) {
  const std::set<std::uint16_t> interesting = {3, 5, 7};
  for (std::size_t jobs : {1, 2, 4, 16}) {
    OrderedJudge judge(
        [&](const ExchangeScheduleSnapshot &candidate, std::size_t) {
          stagger(candidate);
          return std::expected<bool, replaykit::ContextError>(
              interesting.contains(candidate.tile_count));
        },
        jobs);
    auto found = judge.first_interesting(10, at);
    ASSERT_TRUE(found.has_value()) << jobs;
    ASSERT_TRUE(found->has_value()) << jobs;
    EXPECT_EQ((*found)->position, 3u) << jobs;
    EXPECT_EQ((*found)->snapshot.tile_count, 3u) << jobs;
    EXPECT_EQ(judge.tests(), 4u) << jobs;

    auto none = judge.first_interesting(3, at);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(judge.tests(), 7u) << jobs;
  }
}

TEST(OrderedJudge, AnErrorCountsOnlyWhereTheSearchWouldMeetIt) {
  const auto judge_with = [](std::size_t jobs) {
    return OrderedJudge(
        [](const ExchangeScheduleSnapshot &candidate,
           std::size_t) -> std::expected<bool, replaykit::ContextError> {
          stagger(candidate);
          if (candidate.tile_count == 2 || candidate.tile_count == 6)
            return std::unexpected(replaykit::plain_error("test failed"));
          return candidate.tile_count == 4;
        },
        jobs);
  };
  for (std::size_t jobs : {1, 4}) {
    OrderedJudge judge = judge_with(jobs);
    const auto failed = judge.first_interesting(8, at);
    ASSERT_FALSE(failed.has_value()) << jobs;
    EXPECT_EQ(failed.error().message, "test failed");
    // From position 3 on, candidate 4 is met before candidate 6's error.
    const auto found = judge.first_interesting(5, [](std::size_t i) { return at(i + 3); });
    ASSERT_TRUE(found.has_value()) << jobs;
    ASSERT_TRUE(found->has_value()) << jobs;
    EXPECT_EQ((*found)->position, 1u) << jobs;
  }
}

TEST(OrderedJudge, RunningTestsHaveSlotsOfTheirOwn) {
  constexpr std::size_t jobs = 3;
  std::array<std::atomic<int>, jobs> users{};
  std::atomic<bool> shared{false};
  std::atomic<bool> out_of_range{false};
  OrderedJudge judge(
      [&](const ExchangeScheduleSnapshot &candidate, std::size_t slot) {
        if (slot >= jobs) {
          out_of_range = true;
          return std::expected<bool, replaykit::ContextError>(false);
        }
        if (users[slot].fetch_add(1) != 0)
          shared = true;
        stagger(candidate);
        users[slot].fetch_sub(1);
        return std::expected<bool, replaykit::ContextError>(false);
      },
      jobs);
  ASSERT_TRUE(judge.first_interesting(40, at).has_value());
  EXPECT_FALSE(shared);
  EXPECT_FALSE(out_of_range);
  EXPECT_EQ(judge.tests(), 40u);
}

} // namespace
} // namespace replaykit_reduce
