// The greedy scheduler's head heap: a max-heap of ready transfers under their
// total order, holding at most one entry per transfer. Beyond push and pop it
// replaces the top entry in place (a refreshed key, or a group's next member)
// and changes the key of any entry it holds, found through the position it
// keeps for every transfer.
//
// The order is total, so which entry is on top depends only on the set of
// keys held, never on the layout or on how the keys got there. That leaves
// the layout free, and it is chosen for the greedy loop's hot path, where a
// stale top is demoted and sinks far: each node has four children, which
// halves the depth, and a node is a small slot with the entry's order fields
// packed into two integers, so a comparison is one or two integer compares
// on memory that sifting touches anyway. The full entries live in a table by
// transfer, read only when the top is asked for or when two pressures too
// large for the packing meet.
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

  // A heap for entries of transfers 0 .. transfer_count - 1.
  explicit ReadyHeap(std::size_t transfer_count)
      : positions_(transfer_count, absent), entries_(transfer_count) {}

  bool empty() const { return slots_.empty(); }
  std::size_t size() const { return slots_.size(); }
  const ReadyTransfer &top() const {
    VEXA_INVARIANT(!slots_.empty(), "ready head");
    return entries_[slots_.front().transfer];
  }
  // Whether the heap holds `transfer`, and its entry.
  bool contains(std::uint32_t transfer) const { return positions_[transfer] != absent; }
  const ReadyTransfer &entry_of(std::uint32_t transfer) const { return entries_[transfer]; }

  void push(const ReadyTransfer &entry) {
    VEXA_INVARIANT(!contains(entry.transfer), "one entry per transfer");
    slots_.push_back(store(entry));
    sift_up(slots_.size() - 1);
  }
  void pop() {
    VEXA_INVARIANT(!slots_.empty(), "ready head");
    positions_[slots_.front().transfer] = absent;
    const Slot last = slots_.back();
    slots_.pop_back();
    if (!slots_.empty()) {
      slots_.front() = last;
      sift_down(0);
    }
  }
  // Puts `entry` at the top in place of the top entry and sifts it down.
  void replace_top(const ReadyTransfer &entry) {
    VEXA_INVARIANT(!slots_.empty(), "ready head");
    const std::uint32_t replaced = slots_.front().transfer;
    if (replaced != entry.transfer) {
      VEXA_INVARIANT(!contains(entry.transfer), "one entry per transfer");
      positions_[replaced] = absent;
    }
    slots_.front() = store(entry);
    sift_down(0);
  }
  // Gives a held transfer's entry a new key and restores the order.
  void update(const ReadyTransfer &entry) {
    const std::size_t at = positions_[entry.transfer];
    VEXA_INVARIANT(at != absent, "updated entry is held");
    const bool rises = outranks(entry, entries_[entry.transfer]);
    slots_[at] = store(entry);
    if (rises)
      sift_up(at);
    else
      sift_down(at);
  }

  // Replaces every entry e by `rekey(e)` (same transfer) and rebuilds the
  // heap from scratch.
  template <typename Rekey> void rekey_all(Rekey rekey) {
    for (Slot &slot : slots_)
      slot = store(rekey(entries_[slot.transfer]));
    if (slots_.size() < 2)
      return;
    for (std::size_t i = (slots_.size() - 2) / arity + 1; i-- > 0;)
      sift_down(i);
  }

private:
  // An entry's order fields packed so that a larger `lead`, then a larger
  // `tie`, then a smaller transfer is taken first: `lead` holds the start
  // (inverted) above the pressure clamped to 32 bits, `tie` the receivers,
  // items and source (inverted). Where both pressures reach the clamp the
  // packing cannot tell them apart and the full entries decide.
  struct Slot {
    std::uint64_t lead = 0;
    std::uint64_t tie = 0;
    std::uint32_t transfer = 0;
  };
  static constexpr std::uint64_t pressure_cap = std::numeric_limits<std::uint32_t>::max();

  Slot store(const ReadyTransfer &entry) {
    entries_[entry.transfer] = entry;
    const std::uint64_t start_rank = std::numeric_limits<std::uint32_t>::max() - entry.earliest;
    const std::uint64_t source_rank = std::numeric_limits<std::uint16_t>::max() - entry.source;
    return Slot{.lead = start_rank << 32 | std::min(entry.pressure, pressure_cap),
                .tie = std::uint64_t{entry.receivers} << 48 | std::uint64_t{entry.items} << 16 |
                       source_rank,
                .transfer = entry.transfer};
  }
  bool before(const Slot &a, const Slot &b) const {
    if (a.lead != b.lead)
      return a.lead > b.lead;
    if ((a.lead & pressure_cap) == pressure_cap)
      return outranks(entries_[a.transfer], entries_[b.transfer]);
    if (a.tie != b.tie)
      return a.tie > b.tie;
    return a.transfer < b.transfer;
  }

  void place(std::size_t at, const Slot &slot) {
    slots_[at] = slot;
    positions_[slot.transfer] = static_cast<std::uint32_t>(at);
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
  // The highest-ranked of the children first .. last - 1.
  std::size_t best_child(std::size_t first, std::size_t last) const {
    std::size_t best = first;
    for (std::size_t child = first + 1; child < last; ++child)
      if (before(slots_[child], slots_[best]))
        best = child;
    return best;
  }

  std::vector<Slot> slots_;
  // Per transfer, its slot's index or `absent`, and its entry while held.
  std::vector<std::uint32_t> positions_;
  std::vector<ReadyTransfer> entries_;
};

} // namespace vexa_codegen::exchange
