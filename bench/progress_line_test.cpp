// The progress line's text: what it says at each stage, the elapsed time's
// two forms, and the cut that keeps it on one terminal row.
#include "bench/progress_line.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace replaykit {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Phase 3 of 9, ID 27, at `stage`.
ProgressState at(ProgressStage stage, std::size_t run_number = 0, std::size_t run_count = 0,
                 std::string_view candidate = {}) {
  return {.phase_position = 3,
          .phase_count = 9,
          .phase_id = 27,
          .stage = stage,
          .run_number = run_number,
          .run_count = run_count,
          .candidate = std::string(candidate)};
}

// Every case shares phase 3 of 9 with ID 27, so the expected texts differ only in their stage,
// run, candidate and elapsed parts.
TEST(ProgressText, NamesThePhaseTheRunTheCandidateAndTheElapsedTime) {
  struct Case {
    ProgressState state;
    Clock::duration elapsed;
    std::string text;
  };
  // Below a minute the elapsed time is cut to tenths, not rounded: 1234 ms gives 1.2s and 59999 ms
  // gives 59.9s. From a minute on it shows minutes and two-digit seconds with no hour unit: 125 s
  // gives 2m05s and 3600 s gives 60m00s. The candidate part appears only when a name is set.
  const Case cases[] = {
      {at(ProgressStage::Estimate), milliseconds(0), "phase 3/9 (ID 27) | estimate | 0.0s"},
      {at(ProgressStage::Warmup, 1, 2), milliseconds(1234),
       "phase 3/9 (ID 27) | warm-up 1/2 | 1.2s"},
      {at(ProgressStage::Timed, 4, 10), milliseconds(59999),
       "phase 3/9 (ID 27) | timed 4/10 | 59.9s"},
      {at(ProgressStage::Timed, 4, 10, "exact-start-20"), seconds(125),
       "phase 3/9 (ID 27) | timed 4/10 | candidate exact-start-20 | 2m05s"},
      {at(ProgressStage::Preparation), seconds(3600),
       "phase 3/9 (ID 27) | filling recipe cache | 60m00s"},
  };
  // 200 columns is wide enough that none of these texts is cut.
  for (const Case &c : cases)
    EXPECT_EQ(progress_text(c.state, c.elapsed, 200), c.text);
}

TEST(ProgressText, LeavesTheLastColumnFreeSoTheTerminalNeverWraps) {
  const ProgressState state = at(ProgressStage::Estimate);
  const std::string whole = progress_text(state, seconds(1), 200);
  // One column more than the text's length lets the whole text through, since only the last column
  // has to stay free.
  EXPECT_EQ(progress_text(state, seconds(1), whole.size() + 1), whole);
  EXPECT_EQ(progress_text(state, seconds(1), whole.size()), whole.substr(0, whole.size() - 1));
  // The same rule at small widths: 10 columns keep 9 characters, and a single column leaves
  // nothing at all.
  EXPECT_EQ(progress_text(state, seconds(1), 10), whole.substr(0, 9));
  EXPECT_EQ(progress_text(state, seconds(1), 1), "");
}

} // namespace
} // namespace replaykit
