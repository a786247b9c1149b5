// The progress line's text: what it says at each stage, the elapsed time's
// two forms, and the cut that keeps it on one terminal row.
#include "bench/progress_line.hpp"

#include <chrono>

#include <gtest/gtest.h>

namespace replaykit {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ProgressText, NamesThePhaseTheRunTheCandidateAndTheElapsedTime) {
  const ProgressState base{.phase_position = 3, .phase_count = 9, .phase_id = 27};
  struct Case {
    ProgressState state;
    Clock::duration elapsed;
    std::string text;
  };
  ProgressState warmup = base;
  warmup.stage = ProgressStage::Warmup;
  warmup.run_number = 1;
  warmup.run_count = 2;
  ProgressState timed = base;
  timed.stage = ProgressStage::Timed;
  timed.run_number = 4;
  timed.run_count = 10;
  ProgressState candidate = timed;
  candidate.candidate = "exact-start-20";
  ProgressState preparation = base;
  preparation.stage = ProgressStage::Preparation;
  const Case cases[] = {
      {base, milliseconds(0), "phase 3/9 (ID 27) | estimate | 0.0s"},
      {warmup, milliseconds(1234), "phase 3/9 (ID 27) | warm-up 1/2 | 1.2s"},
      {timed, milliseconds(59999), "phase 3/9 (ID 27) | timed 4/10 | 59.9s"},
      {candidate, seconds(125),
       "phase 3/9 (ID 27) | timed 4/10 | candidate exact-start-20 | 2m05s"},
      {preparation, seconds(3600), "phase 3/9 (ID 27) | filling recipe cache | 60m00s"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(progress_text(c.state, c.elapsed, 200), c.text);
}

TEST(ProgressText, LeavesTheLastColumnFreeSoTheTerminalNeverWraps) {
  const ProgressState state{.phase_position = 1, .phase_count = 1, .phase_id = 0};
  const std::string whole = progress_text(state, seconds(1), 200);
  EXPECT_EQ(progress_text(state, seconds(1), whole.size() + 1), whole);
  EXPECT_EQ(progress_text(state, seconds(1), whole.size()), whole.substr(0, whole.size() - 1));
  EXPECT_EQ(progress_text(state, seconds(1), 10), whole.substr(0, 9));
  EXPECT_EQ(progress_text(state, seconds(1), 1), "");
}

} // namespace
} // namespace replaykit
