// The repair search's priority queue: a max-heap of (ready priority, group,
// group version) entries, popped greatest first. At most one entry per group
// and version is ever queued, so no two entries compare equal and the pop
// order is fully determined by the entries, whatever the heap's shape.
//
// The heap is four-ary: entries are large (a whole priority record), and a
// node's four children sit side by side, so a sift touches half as many
// levels of a heap that outgrows the caches as a binary heap would.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "codegen/exchange/improve/order/repair_ready.hpp"

namespace vexa_codegen::exchange::order {

struct RepairQueueEntry {
  RepairReady ready;
  std::uint32_t group = 0;
  std::uint64_t version = 0;

  // The greater priority first, then the greater group index, then the newer
  // version.
  friend auto operator<=>(const RepairQueueEntry &, const RepairQueueEntry &) = default;
};

class RepairQueue {
public:
  bool empty() const { return heap_.empty(); }
  std::size_t size() const { return heap_.size(); }

  void push(const RepairQueueEntry &entry) {
    std::size_t hole = heap_.size();
    heap_.push_back(entry);
    while (hole > 0) {
      const std::size_t parent = (hole - 1) / arity;
      if (!(heap_[parent] < entry))
        break;
      heap_[hole] = heap_[parent];
      hole = parent;
    }
    heap_[hole] = entry;
  }

  // Removes and returns the greatest entry; the queue must not be empty.
  RepairQueueEntry pop() {
    RepairQueueEntry top = heap_.front();
    const RepairQueueEntry last = heap_.back();
    heap_.pop_back();
    if (!heap_.empty())
      sift_down(last);
    return top;
  }

private:
  static constexpr std::size_t arity = 4;

  // Places `entry` in the hole at the root, moving greater children up.
  void sift_down(const RepairQueueEntry &entry) {
    const std::size_t size = heap_.size();
    std::size_t hole = 0;
    while (true) {
      const std::size_t first = hole * arity + 1;
      if (first >= size)
        break;
      std::size_t greatest = first;
      const std::size_t end = first + arity < size ? first + arity : size;
      for (std::size_t child = first + 1; child < end; ++child)
        if (heap_[greatest] < heap_[child])
          greatest = child;
      if (!(entry < heap_[greatest]))
        break;
      heap_[hole] = heap_[greatest];
      hole = greatest;
    }
    heap_[hole] = entry;
  }

  std::vector<RepairQueueEntry> heap_;
};

} // namespace vexa_codegen::exchange::order
