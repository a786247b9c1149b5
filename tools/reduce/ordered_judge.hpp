// Judges a search's candidates in the search's own order, several at once.
// The search hands over the candidates it would try next, in its order; the
// judge tests up to `jobs` of them at the same time, each on its own thread
// and in its own slot (a slot names the scratch file a script-based test
// writes), and reports the first interesting one in that order. Candidates
// after it that were already being tested are waited for and forgotten, so
// the search accepts exactly what a one-at-a-time search would: the result
// does not depend on the number of jobs.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>

#include "bench/context_error.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace replaykit_reduce {

// Whether a candidate is interesting, tested in `slot` (below the job count).
// A test may be called on several threads at once, each with its own slot.
using CandidateTest = std::function<std::expected<bool, replaykit::ContextError>(
    const vexa_codegen::exchange::ExchangeScheduleSnapshot &candidate, std::size_t slot)>;

// Builds the search's candidate at a position of its order.
using CandidateMaker =
    std::function<vexa_codegen::exchange::ExchangeScheduleSnapshot(std::size_t position)>;

struct InterestingCandidate {
  std::size_t position = 0;
  vexa_codegen::exchange::ExchangeScheduleSnapshot snapshot;
};

using JudgeResult = std::expected<std::optional<InterestingCandidate>, replaykit::ContextError>;

class OrderedJudge {
public:
  // `jobs` is at least 1.
  OrderedJudge(CandidateTest test, std::size_t jobs);

  // The first interesting candidate among positions 0 .. count - 1, or none;
  // a failing test ends the search with its error.
  JudgeResult first_interesting(std::size_t count, const CandidateMaker &make);

  // Candidates judged so far, counted as a one-at-a-time search would count
  // them: those tested ahead of an interesting one and then forgotten are
  // not counted, so the count is the same for every number of jobs.
  std::size_t tests() const { return tests_; }

private:
  CandidateTest test_;
  std::size_t jobs_;
  std::size_t tests_ = 0;
};

} // namespace replaykit_reduce
