// A max-heap of ready transfers under their total order. Beyond push and pop
// it replaces the top entry in place (a refreshed key, or a group's next
// member) and changes the key of any entry it holds, which it can find
// because it tracks every transfer's position when asked to (the head heap
// does; group heaps need not).
//
// The order is total, so which entry is on top depends only on the set of
// keys held, never on the layout or on how the keys got there. That leaves
// the layout free, and it is chosen for the greedy loop's hot path, where a
// stale top is demoted and sinks far: each node has four children, which
// halves the depth, and each slot carries the entry's leading order fields
// packed into one integer, so most comparisons are a single one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "codegen/exchange/construct/ready_transfer.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {

class ReadyHeap {
public:
  static constexpr std::size_t arity = 4;
  static constexpr std::uint32_t absent = std::numeric_limits<std::uint32_t>::max();

  ReadyHeap() = default;
  // A heap that tracks the position of each of `transfer_count` transfers.
  explicit ReadyHeap(std::size_t transfer_count) : positions_(transfer_count, absent) {}

  bool empty() const { return slots_.empty(); }
  std::size_t size() const { return slots_.size(); }
  const ReadyTransfer &top() const {
    VEXA_INVARIANT(!slots_.empty(), "ready head");
    return slots_.front().entry;
  }
  // Whether a tracking heap holds `transfer`, and its entry.
  bool contains(std::uint32_t transfer) const { return positions_[transfer] != absent; }
  const ReadyTransfer &entry_of(std::uint32_t transfer) const {
    return slots_[positions_[transfer]].entry;
  }

  void push(const ReadyTransfer &entry) {
    slots_.push_back(slot_for(entry));
    sift_up(slots_.size() - 1);
  }
  void pop() {
    VEXA_INVARIANT(!slots_.empty(), "ready head");
    forget(slots_.front().entry.transfer);
    const Slot last = slots_.back();
    slots_.pop_back();
    if (!slots_.empty()) {
      slots_.front() = last;
      sift_down(0);
    }
  }
  // Puts `entry` at the top and sifts it down to its place.
  void replace_top(const ReadyTransfer &entry) {
    VEXA_INVARIANT(!slots_.empty(), "ready head");
    if (slots_.front().entry.transfer != entry.transfer)
      forget(slots_.front().entry.transfer);
    slots_.front() = slot_for(entry);
    sift_down(0);
  }
  // Gives a tracked transfer's entry a new key and restores the order.
  void update(const ReadyTransfer &entry) {
    const std::size_t at = positions_[entry.transfer];
    VEXA_INVARIANT(at != absent, "updated entry is held");
    const Slot slot = slot_for(entry);
    const bool rises = before(slot, slots_[at]);
    slots_[at] = slot;
    if (rises)
      sift_up(at);
    else
      sift_down(at);
  }

  // Replaces every entry e by `rekey(e)` (same transfer) and rebuilds the
  // heap from scratch.
  template <typename Rekey> void rekey_all(Rekey rekey) {
    for (Slot &slot : slots_)
      slot = slot_for(rekey(slot.entry));
    if (slots_.size() < 2)
      return;
    for (std::size_t i = (slots_.size() - 2) / arity + 1; i-- > 0;)
      sift_down(i);
  }

private:
  // An entry with `lead`: its start, inverted so that larger is taken
  // first, above its pressure clamped to 32 bits. Ordering by `lead` agrees
  // with `outranks` wherever the two leads differ.
  struct Slot {
    std::uint64_t lead = 0;
    ReadyTransfer entry;
  };

  static Slot slot_for(const ReadyTransfer &entry) {
    constexpr std::uint64_t pressure_cap = std::numeric_limits<std::uint32_t>::max();
    const std::uint64_t start_rank = std::numeric_limits<std::uint32_t>::max() - entry.earliest;
    return Slot{.lead = start_rank << 32 | std::min(entry.pressure, pressure_cap), .entry = entry};
  }
  static bool before(const Slot &a, const Slot &b) {
    if (a.lead != b.lead)
      return a.lead > b.lead;
    return outranks(a.entry, b.entry);
  }

  void place(std::size_t at, const Slot &slot) {
    slots_[at] = slot;
    if (!positions_.empty())
      positions_[slot.entry.transfer] = static_cast<std::uint32_t>(at);
  }
  void forget(std::uint32_t transfer) {
    if (!positions_.empty())
      positions_[transfer] = absent;
  }
  void sift_up(std::size_t hole) {
    const Slot slot = slots_[hole];
    while (hole > 0) {
      const std::size_t parent = (hole - 1) / arity;
      if (!before(slot, slots_[parent]))
        break;
      place(hole, slots_[parent]);
      hole = parent;
    }
    place(hole, slot);
  }
  void sift_down(std::size_t hole) {
    const Slot slot = slots_[hole];
    const std::size_t n = slots_.size();
    for (;;) {
      const std::size_t first = arity * hole + 1;
      if (first >= n)
        break;
      const std::size_t child = best_child(first, std::min(first + arity, n));
      if (!before(slots_[child], slot))
        break;
      place(hole, slots_[child]);
      hole = child;
    }
    place(hole, slot);
  }
  // The highest-ranked of the children first..last.
  std::size_t best_child(std::size_t first, std::size_t last) const {
    std::size_t best = first;
    for (std::size_t child = first + 1; child < last; ++child)
      if (before(slots_[child], slots_[best]))
        best = child;
    return best;
  }

  std::vector<Slot> slots_;
  // Per transfer, its index in `slots_` or `absent`; empty when untracked.
  std::vector<std::uint32_t> positions_;
};

} // namespace vexa_codegen::exchange
