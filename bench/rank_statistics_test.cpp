// The rank rule on the sample counts where its rounding matters: one and two
// samples, even counts whose median is the lower middle, and counts where
// rank 95 is not the largest sample.
#include "bench/rank_statistics.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace replaykit {
namespace {

using std::chrono::milliseconds;

TEST(RankIndex, PicksTheSampleAtCeilingOfCountTimesRankOverHundredMinusOne) {
  struct Case {
    std::size_t count;
    std::size_t percent;
    std::size_t index;
  };
  // Worked through the rule: 20 samples at rank 95 give ceil(19) - 1 = 18, 21 samples give
  // ceil(19.95) - 1 = 19, and 101 samples at rank 1 give ceil(1.01) - 1 = 1. An even count such as
  // 4 at rank 50 gives index 1, the lower middle.
  const Case cases[] = {
      {1, 50, 0},    {1, 95, 0},  {1, 100, 0}, {2, 50, 0},       {2, 95, 1},   {3, 50, 1},
      {4, 50, 1},    {4, 95, 3},  {20, 50, 9}, {20, 95, 18},     {21, 95, 19}, {100, 95, 94},
      {101, 95, 95}, {100, 1, 0}, {101, 1, 1}, {1000, 100, 999},
  };
  for (const Case &c : cases)
    EXPECT_EQ(rank_index(c.count, c.percent), c.index) << c.count << " samples, rank " << c.percent;
}

TEST(RankedSamples, SortsBeforeRanking) {
  // The samples are given out of order, so a rank taken before sorting would differ. Sorted they
  // are 1, 2, 4 and 5 ms: rank 50 is index 1 (2 ms) and rank 95 is index 3 (5 ms).
  const RankedSamples samples({milliseconds(5), milliseconds(1), milliseconds(4), milliseconds(2)});
  EXPECT_EQ(samples.minimum(), milliseconds(1));
  EXPECT_EQ(samples.at_rank(50), milliseconds(2));
  EXPECT_EQ(samples.at_rank(95), milliseconds(5));
  EXPECT_EQ(samples.maximum(), milliseconds(5));
}

TEST(RankedSamples, OneSampleIsEveryStatistic) {
  // With one sample, rank_index gives index 0 for every rank.
  const RankedSamples samples({milliseconds(3)});
  EXPECT_EQ(samples.minimum(), milliseconds(3));
  EXPECT_EQ(samples.at_rank(50), milliseconds(3));
  EXPECT_EQ(samples.at_rank(95), milliseconds(3));
  EXPECT_EQ(samples.maximum(), milliseconds(3));
}

TEST(RankedSamples, TwentySamplesPutRankNinetyFiveBelowTheLargest) {
  std::vector<Clock::duration> durations;
  // The samples are filled from 20 ms down to 1 ms, so sorting has to reverse them. Rank 50 is
  // then index 9 (10 ms) and rank 95 is index 18 (19 ms), one below the maximum.
  for (int i = 20; i >= 1; --i)
    durations.push_back(milliseconds(i));
  const RankedSamples samples(std::move(durations));
  EXPECT_EQ(samples.at_rank(50), milliseconds(10));
  EXPECT_EQ(samples.at_rank(95), milliseconds(19));
  EXPECT_EQ(samples.maximum(), milliseconds(20));
}

} // namespace
} // namespace replaykit
