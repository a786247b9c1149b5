// The window of candidates in flight slides in order: candidate k + jobs is
// started only once candidate k has been judged, so candidate k's slot
// (k mod jobs) is free again by then and no two running tests share a slot.
#include "tools/reduce/ordered_judge.hpp"

#include <deque>
#include <future>

#include "runtime/invariant.hpp"

namespace replaykit_reduce {

using vexa_codegen::exchange::ExchangeScheduleSnapshot;

OrderedJudge::OrderedJudge(CandidateTest test, std::size_t jobs)
    : test_(std::move(test)), jobs_(jobs) {
  VEXA_INVARIANT(jobs_ >= 1, "at least one job");
}

JudgeResult OrderedJudge::first_interesting(std::size_t count, const CandidateMaker &make) {
  // The verdict is declared last so that it is destroyed first: a future of
  // std::async waits for its test to finish, and only then does the
  // candidate the test reads go.
  struct InFlight {
    ExchangeScheduleSnapshot candidate;
    std::future<std::expected<bool, replaykit::ContextError>> verdict;
  };
  // A deque keeps every element in place while others are added and
  // removed, so a running test's reference to its candidate stays valid.
  std::deque<InFlight> window;
  std::size_t next = 0;
  const auto start_next = [&] {
    window.push_back({.candidate = make(next), .verdict = {}});
    InFlight &started = window.back();
    started.verdict = std::async(std::launch::async, std::cref(test_), std::cref(started.candidate),
                                 next % jobs_);
    ++next;
  };

  for (std::size_t position = 0; position < count; ++position) {
    while (next < count && next < position + jobs_)
      start_next();
    auto verdict = window.front().verdict.get();
    ++tests_;
    if (!verdict)
      return std::unexpected(std::move(verdict.error()));
    if (*verdict)
      return InterestingCandidate{.position = position,
                                  .snapshot = std::move(window.front().candidate)};
    window.pop_front();
  }
  return std::nullopt;
}

} // namespace replaykit_reduce
