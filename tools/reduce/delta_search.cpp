// The search keeps the list of elements it started with and marks the ones
// it has taken, so positions never shift under it; `open_` lists the
// elements still there, in order, and chunks are cut from it.
#include "tools/reduce/delta_search.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

namespace replaykit_reduce {
namespace {

using vexa_codegen::exchange::ExchangeScheduleSnapshot;

std::size_t half_up(std::size_t n) { return (n + 1) / 2; }

class ChunkSearch {
public:
  ChunkSearch(ExchangeScheduleSnapshot &current, Reduction reduction, OrderedJudge &judge)
      : current_(current), base_(current), reduction_(reduction), judge_(judge),
        elements_(reducible_elements(base_, reduction)), taken_(elements_.size(), false),
        open_(elements_.size()) {
    std::iota(open_.begin(), open_.end(), std::size_t{0});
  }

  std::expected<bool, replaykit::ContextError> run() {
    bool progress = false;
    std::size_t chunk = half_up(open_.size());
    while (!open_.empty()) {
      auto swept = sweep(chunk);
      if (!swept)
        return swept;
      progress = progress || *swept;
      if (chunk == 1)
        break;
      chunk = half_up(std::min(chunk, open_.size()));
    }
    return progress;
  }

private:
  // One pass over the open elements in chunks of `chunk`, front to back;
  // true when any chunk was taken.
  std::expected<bool, replaykit::ContextError> sweep(std::size_t chunk) {
    bool progress = false;
    std::size_t position = 0;
    while (position < open_.size()) {
      const std::size_t count = (open_.size() - position + chunk - 1) / chunk;
      auto found = judge_.first_interesting(
          count, [&](std::size_t i) { return candidate(position + i * chunk, chunk); });
      if (!found)
        return std::unexpected(std::move(found.error()));
      if (!*found)
        break;
      position += (*found)->position * chunk;
      take(position, chunk, std::move((*found)->snapshot));
      progress = true;
    }
    return progress;
  }

  std::size_t chunk_end(std::size_t start, std::size_t chunk) const {
    return std::min(start + chunk, open_.size());
  }

  // The base with the taken elements and the chunk at `start` reduced.
  ExchangeScheduleSnapshot candidate(std::size_t start, std::size_t chunk) const {
    std::vector<bool> trial = taken_;
    for (std::size_t k = start; k < chunk_end(start, chunk); ++k)
      trial[open_[k]] = true;
    return apply_reduction(base_, reduction_, elements_, trial);
  }

  void take(std::size_t start, std::size_t chunk, ExchangeScheduleSnapshot kept) {
    const std::size_t end = chunk_end(start, chunk);
    for (std::size_t k = start; k < end; ++k)
      taken_[open_[k]] = true;
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(start),
                open_.begin() + static_cast<std::ptrdiff_t>(end));
    current_ = std::move(kept);
  }

  ExchangeScheduleSnapshot &current_;
  const ExchangeScheduleSnapshot base_;
  const Reduction reduction_;
  OrderedJudge &judge_;
  const std::vector<ElementPosition> elements_;
  std::vector<bool> taken_;
  std::vector<std::size_t> open_;
};

} // namespace

std::expected<bool, replaykit::ContextError>
delta_search(ExchangeScheduleSnapshot &current, Reduction reduction, OrderedJudge &judge) {
  return ChunkSearch(current, reduction, judge).run();
}

} // namespace replaykit_reduce
