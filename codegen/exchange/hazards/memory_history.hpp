// When each memory element of one tile is busy: intervals during which the
// tile's sends read an element and intervals during which receives write it.
// A placement asks these histories whether a candidate offset would let a
// send and a receive touch one element at once, and how long it must wait.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "codegen/exchange/hazards/memory_element.hpp"
#include "codegen/exchange/hazards/memory_element_walk.hpp"

namespace vexa_codegen::exchange::hazards {

// One busy interval [start, end) on one element. `max_end` is the largest end
// of this interval and every interval before it in its element's list, which
// lets a query test overlap with one binary search instead of a scan.
struct Interval {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t max_end = 0;

  friend bool operator==(const Interval &, const Interval &) = default;
};

class MemoryHistory {
public:
  // Adds [start, end) to every listed element.
  void record(std::span<const ExchangeMemoryElement> elements, std::uint32_t start,
              std::uint32_t end);
  void record(const MemoryElementWalk &elements, std::uint32_t start, std::uint32_t end);

  // The latest end among the recorded intervals that overlap [start, end) on
  // any listed element; nothing when none overlaps.
  std::optional<std::uint32_t> conflict_end(std::span<const ExchangeMemoryElement> elements,
                                            std::uint32_t start, std::uint32_t end) const;
  std::optional<std::uint32_t> conflict_end(const MemoryElementWalk &elements, std::uint32_t start,
                                            std::uint32_t end) const;

  // Per element, its intervals sorted by start (equal starts in insertion
  // order). Elements never touched have no entry.
  const std::map<ExchangeMemoryElement, std::vector<Interval>> &intervals() const {
    return intervals_;
  }

private:
  // Both public forms of `record` and `conflict_end` run these over their
  // elements; defined beside them, the only place they are instantiated.
  template <typename Elements>
  void record_each(const Elements &elements, std::uint32_t start, std::uint32_t end);
  template <typename Elements>
  std::optional<std::uint32_t> latest_conflict(const Elements &elements, std::uint32_t start,
                                               std::uint32_t end) const;

  void record_one(ExchangeMemoryElement element, std::uint32_t start, std::uint32_t end);
  // The latest end among the element's intervals that overlap [start, end).
  std::optional<std::uint32_t> conflict_end_one(ExchangeMemoryElement element, std::uint32_t start,
                                                std::uint32_t end) const;

  std::map<ExchangeMemoryElement, std::vector<Interval>> intervals_;
};

// The two histories of one tile.
struct TileMemorySchedule {
  MemoryHistory reads;  // while this tile's sends read its elements
  MemoryHistory writes; // while receives into this tile write its elements
};

} // namespace vexa_codegen::exchange::hazards
