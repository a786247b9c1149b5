// A max-heap of ready transfers under their total order, with the two
// operations the greedy scheduler needs beyond push and pop: replacing the top
// entry in place (a refreshed key, or a group's next member) and rebuilding
// the whole heap after every key has been refreshed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "codegen/exchange/ready_transfer.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {

class ReadyHeap {
public:
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const ReadyTransfer &top() const {
    VEXA_INVARIANT(!entries_.empty(), "ready head");
    return entries_.front();
  }

  void push(const ReadyTransfer &entry) {
    entries_.push_back(entry);
    std::push_heap(entries_.begin(), entries_.end(), ReadyOrder{});
  }
  void pop() {
    VEXA_INVARIANT(!entries_.empty(), "ready head");
    std::pop_heap(entries_.begin(), entries_.end(), ReadyOrder{});
    entries_.pop_back();
  }

  // Puts `entry` at the top and sifts it down to its place.
  void replace_top(const ReadyTransfer &entry) {
    VEXA_INVARIANT(!entries_.empty(), "ready head");
    const std::size_t n = entries_.size();
    std::size_t hole = 0;
    for (;;) {
      std::size_t child = 2 * hole + 1;
      if (child >= n)
        break;
      if (child + 1 < n && outranks(entries_[child + 1], entries_[child]))
        ++child;
      if (!outranks(entries_[child], entry))
        break;
      entries_[hole] = entries_[child];
      hole = child;
    }
    entries_[hole] = entry;
  }

  // Every entry, in heap layout; after changing keys through this view the
  // caller must `rebuild`.
  std::span<ReadyTransfer> entries() { return entries_; }
  std::span<const ReadyTransfer> entries() const { return entries_; }
  void rebuild() { std::make_heap(entries_.begin(), entries_.end(), ReadyOrder{}); }

private:
  std::vector<ReadyTransfer> entries_;
};

} // namespace vexa_codegen::exchange
