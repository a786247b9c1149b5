// A max-heap of ready transfers under their total order. Beyond push and pop
// it replaces the top entry in place (a refreshed key, or a group's next
// member) and changes the key of any entry it holds, which it can find
// because it tracks every transfer's position when asked to (the head heap
// does; group heaps need not).
//
// The order is total, so which entry is on top depends only on the set of
// keys held, never on the layout or on how the keys got there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "codegen/exchange/construct/ready_transfer.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {

class ReadyHeap {
public:
  static constexpr std::uint32_t absent = std::numeric_limits<std::uint32_t>::max();

  ReadyHeap() = default;
  // A heap that tracks the position of each of `transfer_count` transfers.
  explicit ReadyHeap(std::size_t transfer_count) : positions_(transfer_count, absent) {}

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const ReadyTransfer &top() const {
    VEXA_INVARIANT(!entries_.empty(), "ready head");
    return entries_.front();
  }
  // Whether a tracking heap holds `transfer`, and its entry.
  bool contains(std::uint32_t transfer) const { return positions_[transfer] != absent; }
  const ReadyTransfer &entry_of(std::uint32_t transfer) const {
    return entries_[positions_[transfer]];
  }

  void push(const ReadyTransfer &entry) {
    entries_.push_back(entry);
    sift_up(entries_.size() - 1);
  }
  void pop() {
    VEXA_INVARIANT(!entries_.empty(), "ready head");
    forget(entries_.front().transfer);
    const ReadyTransfer last = entries_.back();
    entries_.pop_back();
    if (!entries_.empty()) {
      entries_.front() = last;
      sift_down(0);
    }
  }
  // Puts `entry` at the top and sifts it down to its place.
  void replace_top(const ReadyTransfer &entry) {
    VEXA_INVARIANT(!entries_.empty(), "ready head");
    if (entries_.front().transfer != entry.transfer)
      forget(entries_.front().transfer);
    entries_.front() = entry;
    sift_down(0);
  }
  // Gives a tracked transfer's entry a new key and restores the order.
  void update(const ReadyTransfer &entry) {
    const std::size_t at = positions_[entry.transfer];
    VEXA_INVARIANT(at != absent, "updated entry is held");
    const bool rises = outranks(entry, entries_[at]);
    entries_[at] = entry;
    if (rises)
      sift_up(at);
    else
      sift_down(at);
  }

  // Every entry, in heap layout; after changing keys through this view the
  // caller must `rebuild`.
  std::span<ReadyTransfer> entries() { return entries_; }
  std::span<const ReadyTransfer> entries() const { return entries_; }
  void rebuild() {
    for (std::size_t i = entries_.size() / 2; i-- > 0;)
      sift_down(i);
  }

private:
  void place(std::size_t at, const ReadyTransfer &entry) {
    entries_[at] = entry;
    if (!positions_.empty())
      positions_[entry.transfer] = static_cast<std::uint32_t>(at);
  }
  void forget(std::uint32_t transfer) {
    if (!positions_.empty())
      positions_[transfer] = absent;
  }
  void sift_up(std::size_t hole) {
    const ReadyTransfer entry = entries_[hole];
    while (hole > 0) {
      const std::size_t parent = (hole - 1) / 2;
      if (!outranks(entry, entries_[parent]))
        break;
      place(hole, entries_[parent]);
      hole = parent;
    }
    place(hole, entry);
  }
  void sift_down(std::size_t hole) {
    const ReadyTransfer entry = entries_[hole];
    const std::size_t n = entries_.size();
    for (;;) {
      std::size_t child = 2 * hole + 1;
      if (child >= n)
        break;
      if (child + 1 < n && outranks(entries_[child + 1], entries_[child]))
        ++child;
      if (!outranks(entries_[child], entry))
        break;
      place(hole, entries_[child]);
      hole = child;
    }
    place(hole, entry);
  }

  std::vector<ReadyTransfer> entries_;
  // Per transfer, its index in `entries_` or `absent`; empty when untracked.
  std::vector<std::uint32_t> positions_;
};

} // namespace vexa_codegen::exchange
