// Interval histories per memory element. Each element's intervals stay sorted
// by start with a running maximum of their ends, so an overlap query is one
// binary search: the last interval starting before the query's end carries the
// latest end of every interval that could overlap.
#include "codegen/exchange/hazards/memory_history.hpp"

#include <algorithm>

namespace vexa_codegen::exchange::hazards {

namespace {

// The latest of two optional conflict ends.
std::optional<std::uint32_t> later(std::optional<std::uint32_t> a, std::optional<std::uint32_t> b) {
  if (!a)
    return b;
  if (!b)
    return a;
  return std::max(*a, *b);
}

} // namespace

void MemoryHistory::record_one(ExchangeMemoryElement element, std::uint32_t start,
                               std::uint32_t end) {
  std::vector<Interval> &list = intervals_[element];
  // After every interval with the same start, so equal starts keep their
  // insertion order.
  const auto position = std::upper_bound(
      list.begin(), list.end(), start,
      [](std::uint32_t value, const Interval &interval) { return value < interval.start; });
  const auto p = static_cast<std::size_t>(position - list.begin());
  list.insert(position, Interval{start, end, 0});
  std::uint32_t running = p == 0 ? 0 : list[p - 1].max_end;
  for (std::size_t i = p; i < list.size(); ++i) {
    running = std::max(running, list[i].end);
    list[i].max_end = running;
  }
}

std::optional<std::uint32_t> MemoryHistory::conflict_end_one(ExchangeMemoryElement element,
                                                             std::uint32_t start,
                                                             std::uint32_t end) const {
  const auto found = intervals_.find(element);
  if (found == intervals_.end() || found->second.empty())
    return std::nullopt;
  const std::vector<Interval> &list = found->second;
  // The first interval starting at or after `end` cannot overlap; the one
  // before it holds the running maximum of all that might.
  const auto after = std::lower_bound(
      list.begin(), list.end(), end,
      [](const Interval &interval, std::uint32_t value) { return interval.start < value; });
  if (after == list.begin())
    return std::nullopt;
  const std::uint32_t candidate = std::prev(after)->max_end;
  if (candidate > start)
    return candidate;
  return std::nullopt;
}

template <typename Elements>
void MemoryHistory::record_each(const Elements &elements, std::uint32_t start, std::uint32_t end) {
  for (const ExchangeMemoryElement element : elements)
    record_one(element, start, end);
}

template <typename Elements>
std::optional<std::uint32_t> MemoryHistory::latest_conflict(const Elements &elements,
                                                            std::uint32_t start,
                                                            std::uint32_t end) const {
  std::optional<std::uint32_t> latest;
  for (const ExchangeMemoryElement element : elements)
    latest = later(latest, conflict_end_one(element, start, end));
  return latest;
}

void MemoryHistory::record(std::span<const ExchangeMemoryElement> elements, std::uint32_t start,
                           std::uint32_t end) {
  record_each(elements, start, end);
}

void MemoryHistory::record(const MemoryElementWalk &elements, std::uint32_t start,
                           std::uint32_t end) {
  record_each(elements, start, end);
}

std::optional<std::uint32_t>
MemoryHistory::conflict_end(std::span<const ExchangeMemoryElement> elements, std::uint32_t start,
                            std::uint32_t end) const {
  return latest_conflict(elements, start, end);
}

std::optional<std::uint32_t> MemoryHistory::conflict_end(const MemoryElementWalk &elements,
                                                         std::uint32_t start,
                                                         std::uint32_t end) const {
  return latest_conflict(elements, start, end);
}

} // namespace vexa_codegen::exchange::hazards
