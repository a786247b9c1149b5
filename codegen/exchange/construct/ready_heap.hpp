// The greedy scheduler's head heap: a heap of ready transfers under their
// total order, holding at most one entry per transfer. Beyond push and pop it
// replaces the top entry in place (a refreshed key, or a group's next member)
// and changes the key of any entry it holds, found through the position it
// keeps for every transfer.
//
// The order is total, so which entry is on top depends only on the set of
// keys held, never on the layout or on how the keys got there. That leaves
// the layout free, and it is chosen for the greedy loop's hot path, where a
// stale top is demoted and sinks far. Only an entry's start and pressure
// change while it waits; its receivers, items, source and index do not, so
// the heap ranks every transfer once by those (its tie rank) and a node is
// a 16-byte slot of two integers, compared as one 128-bit number without a
// branch. Nodes have four children, which halves the depth, and the slots
// are laid out so that the four children of a node share one cache line.
//
// The packing holds pressures below 2^32. Should a larger one ever be
// stored, every later comparison of equal packed starts and clamped
// pressures consults the full pressures as well.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <vector>

#include "codegen/exchange/construct/ready_transfer.hpp"
#include "runtime/cache_line_allocator.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {

class ReadyHeap {
public:
  static constexpr std::size_t arity = 4;
  static constexpr std::uint32_t absent = std::numeric_limits<std::uint32_t>::max();

  // A heap for entries of transfers 0 .. shapes.size() - 1, where
  // `shapes[t]` carries transfer t's receivers, items and source; every
  // entry later stored for t must carry the same three.
  explicit ReadyHeap(std::span<const ReadyTransfer> shapes)
      : positions_(shapes.size(), absent), pressures_(shapes.size(), 0),
        shapes_(shapes.begin(), shapes.end()), tie_ranks_(shapes.size()) {
    std::vector<std::uint32_t> by_tie(shapes.size());
    std::iota(by_tie.begin(), by_tie.end(), 0u);
    // Start and pressure are left out: equal in every shape.
    std::ranges::sort(by_tie, [&](std::uint32_t a, std::uint32_t b) {
      return outranks(tie_shape(a), tie_shape(b));
    });
    for (std::uint32_t rank = 0; rank < by_tie.size(); ++rank)
      tie_ranks_[by_tie[rank]] = rank;
    slots_.resize(padding);
  }

  // The part of an entry that changes while it waits.
  struct Key {
    std::uint32_t earliest = 0;
    std::uint64_t pressure = 0;
    friend bool operator==(const Key &, const Key &) = default;
  };

  bool empty() const { return size() == 0; }
  std::size_t size() const { return slots_.size() - padding; }
  ReadyTransfer top() const {
    VEXA_INVARIANT(!empty(), "ready head");
    return entry_in(slots_[root]);
  }
  // Whether the heap holds `transfer`, and its entry.
  bool contains(std::uint32_t transfer) const { return positions_[transfer] != absent; }
  ReadyTransfer entry_of(std::uint32_t transfer) const {
    VEXA_INVARIANT(contains(transfer), "held entry");
    return entry_in(slots_[positions_[transfer]]);
  }

  // The top entry's transfer and key, and any held transfer's key: what
  // the greedy loop reads, without assembling whole entries.
  std::uint32_t top_transfer() const {
    VEXA_INVARIANT(!empty(), "ready head");
    return transfer_in(slots_[root]);
  }
  Key top_key() const { return key_in(slots_[root]); }
  Key key_of(std::uint32_t transfer) const { return key_in(slots_[positions_[transfer]]); }

  void push(const ReadyTransfer &entry) {
    VEXA_INVARIANT(!contains(entry.transfer), "one entry per transfer");
    slots_.push_back(store(entry));
    sift_up(slots_.size() - 1);
  }
  void pop() {
    VEXA_INVARIANT(!empty(), "ready head");
    positions_[transfer_in(slots_[root])] = absent;
    const Slot last = slots_.back();
    slots_.pop_back();
    if (!empty()) {
      slots_[root] = last;
      sift_down(root);
    }
  }
  // Puts `entry` at the top in place of the top entry and sifts it down.
  void replace_top(const ReadyTransfer &entry) {
    VEXA_INVARIANT(!empty(), "ready head");
    const std::uint32_t replaced = transfer_in(slots_[root]);
    if (replaced != entry.transfer) {
      VEXA_INVARIANT(!contains(entry.transfer), "one entry per transfer");
      positions_[replaced] = absent;
    }
    slots_[root] = store(entry);
    sift_down(root);
  }
  // Gives the top entry a new key and sifts it down.
  void rekey_top(const Key &key) {
    VEXA_INVARIANT(!empty(), "ready head");
    slots_[root] = rekeyed(slots_[root], key);
    sift_down(root);
  }
  // Gives a held transfer's entry a new key and restores the order.
  void update(const ReadyTransfer &entry) {
    rekey(entry.transfer, {entry.earliest, entry.pressure});
  }
  void rekey(std::uint32_t transfer, const Key &key) {
    const std::size_t at = positions_[transfer];
    VEXA_INVARIANT(at != absent, "updated entry is held");
    const Slot old = slots_[at];
    const std::uint64_t old_pressure = pressures_[transfer];
    const Slot slot = rekeyed(old, key);
    const bool rises = slot.lead != old.lead ? slot.lead < old.lead : key.pressure > old_pressure;
    slots_[at] = slot;
    if (rises)
      sift_up(at);
    else
      sift_down(at);
  }

  // Gives every entry the key `rekey(transfer, key)` and rebuilds the heap
  // from scratch.
  template <typename Rekey> void rekey_all(Rekey rekey) {
    for (std::size_t at = root; at < slots_.size(); ++at)
      slots_[at] = rekeyed(slots_[at], rekey(transfer_in(slots_[at]), key_in(slots_[at])));
    if (size() < 2)
      return;
    for (std::size_t at = parent_of(slots_.size() - 1) + 1; at-- > root;)
      sift_down(at);
  }

private:
  // Smaller is taken first. `lead`: the start above the pressure's
  // complement (clamped to 32 bits); `tie`: the tie rank above the transfer.
  struct Slot {
    std::uint64_t lead = 0;
    std::uint64_t tie = 0;
  };
  __extension__ using Packed = unsigned __int128;
  static constexpr std::uint64_t pressure_cap = std::numeric_limits<std::uint32_t>::max();

  // Three unused slots before the root put the four children of every node
  // at the start of one 64-byte line.
  static constexpr std::size_t padding = arity - 1;
  static constexpr std::size_t root = padding;
  static constexpr std::size_t first_child(std::size_t at) {
    return arity * (at - root) + 1 + root;
  }
  static constexpr std::size_t parent_of(std::size_t at) { return (at - root - 1) / arity + root; }

  ReadyTransfer tie_shape(std::uint32_t transfer) const {
    ReadyTransfer shape = shapes_[transfer];
    shape.transfer = transfer;
    shape.earliest = 0;
    shape.pressure = 0;
    return shape;
  }
  static std::uint32_t transfer_in(const Slot &slot) {
    return static_cast<std::uint32_t>(slot.tie);
  }
  Key key_in(const Slot &slot) const {
    return {.earliest = static_cast<std::uint32_t>(slot.lead >> 32),
            .pressure = pressures_[transfer_in(slot)]};
  }
  ReadyTransfer entry_in(const Slot &slot) const {
    const std::uint32_t transfer = transfer_in(slot);
    const Key key = key_in(slot);
    ReadyTransfer entry = shapes_[transfer];
    entry.transfer = transfer;
    entry.earliest = key.earliest;
    entry.pressure = key.pressure;
    return entry;
  }
  // The slot of a new entry, and a held slot with a new key.
  Slot store(const ReadyTransfer &entry) {
    return rekeyed({.tie = std::uint64_t{tie_ranks_[entry.transfer]} << 32 | entry.transfer},
                   {entry.earliest, entry.pressure});
  }
  Slot rekeyed(const Slot &slot, const Key &key) {
    pressures_[transfer_in(slot)] = key.pressure;
    saturated_ = saturated_ || key.pressure >= pressure_cap;
    const std::uint64_t pressure_rank = pressure_cap - std::min(key.pressure, pressure_cap);
    return {.lead = std::uint64_t{key.earliest} << 32 | pressure_rank, .tie = slot.tie};
  }
  static Packed packed(const Slot &slot) { return Packed{slot.lead} << 64 | slot.tie; }
  bool before(const Slot &a, const Slot &b) const {
    if (saturated_ && a.lead == b.lead && (a.lead & pressure_cap) == 0) [[unlikely]] {
      const std::uint64_t pa = pressures_[transfer_in(a)];
      const std::uint64_t pb = pressures_[transfer_in(b)];
      if (pa != pb)
        return pa > pb;
    }
    return packed(a) < packed(b);
  }

  void place(std::size_t at, const Slot &slot) {
    slots_[at] = slot;
    positions_[transfer_in(slot)] = static_cast<std::uint32_t>(at);
  }
  void sift_up(std::size_t hole) {
    const Slot slot = slots_[hole];
    while (hole > root) {
      const std::size_t parent = parent_of(hole);
      if (!before(slot, slots_[parent]))
        break;
      place(hole, slots_[parent]);
      hole = parent;
    }
    place(hole, slot);
  }
  void sift_down(std::size_t hole) {
    const Slot slot = slots_[hole];
    const std::size_t end = slots_.size();
    for (;;) {
      const std::size_t first = first_child(hole);
      if (first >= end)
        break;
      const std::size_t child = first + arity <= end && !saturated_
                                    ? best_of_four(first)
                                    : best_child(first, std::min(first + arity, end));
      if (!before(slots_[child], slot))
        break;
      place(hole, slots_[child]);
      hole = child;
    }
    place(hole, slot);
  }
  // The first-taken of four packed children, as a tournament whose
  // comparisons select values instead of branching.
  std::size_t best_of_four(std::size_t first) const {
    const Packed k0 = packed(slots_[first]);
    const Packed k1 = packed(slots_[first + 1]);
    const Packed k2 = packed(slots_[first + 2]);
    const Packed k3 = packed(slots_[first + 3]);
    const bool right_low = k1 < k0;
    const bool right_high = k3 < k2;
    const Packed low = right_low ? k1 : k0;
    const Packed high = right_high ? k3 : k2;
    const std::size_t low_at = first + right_low;
    const std::size_t high_at = first + 2 + right_high;
    return high < low ? high_at : low_at;
  }
  // The first-taken of the children first .. last - 1.
  std::size_t best_child(std::size_t first, std::size_t last) const {
    std::size_t best = first;
    for (std::size_t child = first + 1; child < last; ++child)
      if (before(slots_[child], slots_[best]))
        best = child;
    return best;
  }

  std::vector<Slot, vexa_runtime::CacheLineAllocator<Slot>> slots_;
  // Per transfer: its slot's index or `absent`, its stored pressure, its
  // fixed fields and its tie rank.
  std::vector<std::uint32_t> positions_;
  std::vector<std::uint64_t> pressures_;
  std::vector<ReadyTransfer> shapes_;
  std::vector<std::uint32_t> tie_ranks_;
  bool saturated_ = false;
};

} // namespace vexa_codegen::exchange
