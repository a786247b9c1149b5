// The greedy scheduler's head heap: a heap of ready transfers under their
// total order, holding at most one entry per transfer. Beyond push and pop it
// replaces the top entry in place (a refreshed key, or a group's next member)
// and changes the key of any entry it holds, found through the position it
// keeps for every transfer.
//
// The order is total, so which entry is on top depends only on the set of
// keys held, never on the layout or on how the keys got there. That leaves
// the layout free, and it is chosen for the greedy loop's hot path, where a
// stale top is demoted and sinks far: a node is a 16-byte slot whose
// integers compare in the entries' order (see ready_key_packing.hpp), the
// best of four children is picked without branching, nodes have four
// children, which halves the depth, and the slots are laid out so that the
// four children of a node share one cache line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#include "codegen/exchange/construct/ready_key_packing.hpp"
#include "codegen/exchange/construct/ready_transfer.hpp"
#include "runtime/cache_line_allocator.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {

class ReadyHeap {
public:
  static constexpr std::size_t arity = 4;
  static constexpr std::uint32_t absent = std::numeric_limits<std::uint32_t>::max();
  using Key = ReadyKey;

  // A heap for entries of transfers 0 .. shapes.size() - 1, where
  // `shapes[t]` carries transfer t's receivers, items and source; every
  // entry later stored for t must carry the same three.
  explicit ReadyHeap(std::span<const ReadyTransfer> shapes)
      : positions_(shapes.size(), absent), shapes_(shapes.begin(), shapes.end()), packing_(shapes) {
    slots_.resize(padding);
  }
  // Entries compare cheapest while no pressure exceeds `bound`, said
  // before the first push.
  void bound_pressures(std::uint64_t bound) {
    VEXA_INVARIANT(empty(), "pressures bounded before the first entry");
    packing_.bound_pressures(bound);
  }

  bool empty() const { return size() == 0; }
  std::size_t size() const { return slots_.size() - padding; }
  SlotPacking packing() const { return packing_.packing(); }
  ReadyTransfer top() const {
    VEXA_INVARIANT(!empty(), "ready head");
    return entry_in(slots_[root]);
  }
  // Whether the heap holds `transfer`.
  bool contains(std::uint32_t transfer) const { return positions_[transfer] != absent; }
  // The top entry's transfer and key, and any held transfer's key: what
  // the greedy loop reads, without assembling whole entries.
  std::uint32_t top_transfer() const {
    VEXA_INVARIANT(!empty(), "ready head");
    return ReadyKeyPacking::transfer_in(slots_[root]);
  }
  Key top_key() const { return packing_.key_in(slots_[root]); }
  std::uint32_t top_earliest() const { return ReadyKeyPacking::earliest_in(slots_[root]); }
  Key key_of(std::uint32_t transfer) const { return packing_.key_in(slots_[positions_[transfer]]); }

  void push(const ReadyTransfer &entry) {
    VEXA_INVARIANT(!contains(entry.transfer), "one entry per transfer");
    const ReadySlot slot = packed(entry.transfer, {entry.earliest, entry.pressure});
    slots_.push_back(slot);
    sift_up(slots_.size() - 1);
  }
  void pop() {
    VEXA_INVARIANT(!empty(), "ready head");
    positions_[top_transfer()] = absent;
    const ReadySlot last = slots_.back();
    slots_.pop_back();
    if (!empty()) {
      slots_[root] = last;
      sift_down(root);
    }
  }
  // Puts `entry` at the top in place of the top entry and sifts it down.
  void replace_top(const ReadyTransfer &entry) {
    VEXA_INVARIANT(!empty(), "ready head");
    const std::uint32_t replaced = top_transfer();
    if (replaced != entry.transfer) {
      VEXA_INVARIANT(!contains(entry.transfer), "one entry per transfer");
      positions_[replaced] = absent;
    }
    const ReadySlot slot = packed(entry.transfer, {entry.earliest, entry.pressure});
    slots_[root] = slot;
    sift_down(root);
  }
  // Gives the top entry a new key and sifts it down.
  void rekey_top(const Key &key) {
    VEXA_INVARIANT(!empty(), "ready head");
    const ReadySlot slot = packed(top_transfer(), key);
    slots_[root] = slot;
    sift_down(root);
  }
  // Gives the top entry a new start, its pressure unchanged, and sifts it
  // down.
  void restart_top(std::uint32_t earliest) {
    VEXA_INVARIANT(!empty(), "ready head");
    slots_[root] = ReadyKeyPacking::restarted(slots_[root], earliest);
    sift_down(root);
  }
  // Gives a held transfer's entry a new key and restores the order.
  void rekey(std::uint32_t transfer, const Key &key) {
    const std::size_t at = positions_[transfer];
    VEXA_INVARIANT(at != absent, "updated entry is held");
    const Key old = packing_.key_in(slots_[at]);
    const bool rises =
        key.earliest != old.earliest ? key.earliest < old.earliest : key.pressure > old.pressure;
    const ReadySlot slot = packed(transfer, key);
    slots_[at] = slot;
    if (rises)
      sift_up(at);
    else
      sift_down(at);
  }

  // Gives every entry the key `rekey(transfer, key)` and rebuilds the heap
  // from scratch.
  template <typename Rekey> void rekey_all(Rekey rekey) {
    for (std::size_t at = root; at < slots_.size(); ++at) {
      const std::uint32_t transfer = ReadyKeyPacking::transfer_in(slots_[at]);
      const ReadySlot slot = packed(transfer, rekey(transfer, packing_.key_in(slots_[at])));
      slots_[at] = slot;
    }
    rebuild();
  }
  // Gives every entry the start `restart(transfer, earliest)`, its pressure
  // as it was, and rebuilds the heap from scratch.
  template <typename Restart> void restart_all(Restart restart) {
    for (std::size_t at = root; at < slots_.size(); ++at) {
      const ReadySlot &slot = slots_[at];
      slots_[at] = ReadyKeyPacking::restarted(
          slot, restart(ReadyKeyPacking::transfer_in(slot), ReadyKeyPacking::earliest_in(slot)));
    }
    rebuild();
  }

private:
  // Three unused slots before the root put the four children of every node
  // at the start of one 64-byte line.
  static constexpr std::size_t padding = arity - 1;
  static constexpr std::size_t root = padding;
  static constexpr std::size_t first_child(std::size_t at) {
    return arity * (at - root) + 1 + root;
  }
  static constexpr std::size_t parent_of(std::size_t at) { return (at - root - 1) / arity + root; }

  void rebuild() {
    if (size() < 2)
      return;
    for (std::size_t at = parent_of(slots_.size() - 1) + 1; at-- > root;)
      sift_down(at);
  }
  ReadyTransfer entry_in(const ReadySlot &slot) const {
    const std::uint32_t transfer = ReadyKeyPacking::transfer_in(slot);
    const Key key = packing_.key_in(slot);
    ReadyTransfer entry = shapes_[transfer];
    entry.transfer = transfer;
    entry.earliest = key.earliest;
    entry.pressure = key.pressure;
    return entry;
  }
  // `transfer`'s slot with `key`; a key the packing cannot hold widens it
  // first, and every held slot is repacked, in the same order.
  ReadySlot packed(std::uint32_t transfer, const Key &key) {
    if (!packing_.fits(key)) {
      packing_.widen_for(key);
      for (std::size_t at = root; at < slots_.size(); ++at)
        slots_[at] = packing_.repacked(slots_[at]);
    }
    return packing_.pack(transfer, key);
  }

  void place(std::size_t at, const ReadySlot &slot) {
    slots_[at] = slot;
    positions_[ReadyKeyPacking::transfer_in(slot)] = static_cast<std::uint32_t>(at);
  }
  // Runs `run(packing)` with the current packing as a compile-time value.
  template <typename Run> void with_packing(Run run) {
    switch (packing_.packing()) {
    case SlotPacking::Compact:
      return run(std::integral_constant<SlotPacking, SlotPacking::Compact>{});
    case SlotPacking::Wide:
      return run(std::integral_constant<SlotPacking, SlotPacking::Wide>{});
    case SlotPacking::Saturated:
      return run(std::integral_constant<SlotPacking, SlotPacking::Saturated>{});
    }
  }
  void sift_up(std::size_t hole) {
    with_packing([&](auto packing) { sift_up_as<packing()>(hole); });
  }
  void sift_down(std::size_t hole) {
    with_packing([&](auto packing) { sift_down_as<packing()>(hole); });
  }
  template <SlotPacking P> void sift_up_as(std::size_t hole) {
    const ReadySlot slot = slots_[hole];
    while (hole > root) {
      const std::size_t parent = parent_of(hole);
      if (!packing_.before<P>(slot, slots_[parent]))
        break;
      place(hole, slots_[parent]);
      hole = parent;
    }
    place(hole, slot);
  }
  template <SlotPacking P> void sift_down_as(std::size_t hole) {
    const ReadySlot slot = slots_[hole];
    const std::size_t end = slots_.size();
    for (;;) {
      const std::size_t first = first_child(hole);
      if (first >= end)
        break;
      const std::size_t child = P != SlotPacking::Saturated && first + arity <= end
                                    ? best_of_four<P>(first)
                                    : best_child<P>(first, std::min(first + arity, end));
      if (!packing_.before<P>(slots_[child], slot))
        break;
      place(hole, slots_[child]);
      hole = child;
    }
    place(hole, slot);
  }
  // The first-taken of four children, as a tournament whose comparisons
  // select values instead of branching.
  template <SlotPacking P> std::size_t best_of_four(std::size_t first) const {
    const auto k0 = ReadyKeyPacking::order_value<P>(slots_[first]);
    const auto k1 = ReadyKeyPacking::order_value<P>(slots_[first + 1]);
    const auto k2 = ReadyKeyPacking::order_value<P>(slots_[first + 2]);
    const auto k3 = ReadyKeyPacking::order_value<P>(slots_[first + 3]);
    const bool right_low = k1 < k0;
    const bool right_high = k3 < k2;
    const auto low = right_low ? k1 : k0;
    const auto high = right_high ? k3 : k2;
    const std::size_t low_at = first + right_low;
    const std::size_t high_at = first + 2 + right_high;
    return high < low ? high_at : low_at;
  }
  // The first-taken of the children first .. last - 1.
  template <SlotPacking P> std::size_t best_child(std::size_t first, std::size_t last) const {
    std::size_t best = first;
    for (std::size_t child = first + 1; child < last; ++child)
      if (packing_.before<P>(slots_[child], slots_[best]))
        best = child;
    return best;
  }

  std::vector<ReadySlot, vexa_runtime::CacheLineAllocator<ReadySlot>> slots_;
  // Per transfer: its slot's index or `absent`, and its fixed fields.
  std::vector<std::uint32_t> positions_;
  std::vector<ReadyTransfer> shapes_;
  ReadyKeyPacking packing_;
};

} // namespace vexa_codegen::exchange
