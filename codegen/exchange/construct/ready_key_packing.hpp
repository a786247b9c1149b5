// How the head heap packs a ready entry into a 16-byte slot whose integers
// compare in the entries' total order, smaller first.
//
// Only an entry's start and pressure change while it waits; its receivers,
// items, source and index do not, so every transfer is ranked once by those
// (its tie rank). A slot's `lead` holds the start in its upper 32 bits and
// its `tie` the tie rank above the transfer. Below the start, `lead` holds
// the pressure in one of three ways, from the cheapest to compare:
// - compact: while pressures stay within a bound given before the first
//   entry, and its complement and the tie rank fit 32 bits together, both
//   sit there and `lead` alone orders the slots;
// - wide: the complement of the pressure clamped to 32 bits, and the slots
//   compare as one 128-bit number, `lead` then `tie`;
// - saturated: as wide, and where two clamped pressures meet the full
//   pressures decide.
// A pressure that does not fit the current packing moves it one way down
// for good; the heap then repacks what it holds, which keeps its order.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <vector>

#include "codegen/exchange/construct/ready_transfer.hpp"

namespace vexa_codegen::exchange {

struct ReadySlot {
  std::uint64_t lead = 0;
  std::uint64_t tie = 0;
};

// The part of an entry that changes while it waits.
struct ReadyKey {
  std::uint32_t earliest = 0;
  std::uint64_t pressure = 0;
  friend bool operator==(const ReadyKey &, const ReadyKey &) = default;
};

enum class SlotPacking : std::uint8_t { Compact, Wide, Saturated };

class ReadyKeyPacking {
public:
  // Packing for entries of transfers 0 .. shapes.size() - 1 (`shapes[t]`
  // carries transfer t's receivers, items and source); wide until pressures
  // are bounded.
  explicit ReadyKeyPacking(std::span<const ReadyTransfer> shapes)
      : pressures_(shapes.size(), 0), tie_ranks_(shapes.size()),
        rank_bits_(static_cast<std::uint32_t>(std::bit_width(shapes.size()))) {
    std::vector<std::uint32_t> by_tie(shapes.size());
    std::iota(by_tie.begin(), by_tie.end(), 0u);
    // Start and pressure are left out: equal in every shape.
    const auto tie_shape = [&](std::uint32_t transfer) {
      ReadyTransfer shape = shapes[transfer];
      shape.transfer = transfer;
      shape.earliest = 0;
      shape.pressure = 0;
      return shape;
    };
    std::ranges::sort(by_tie, [&](std::uint32_t a, std::uint32_t b) {
      return outranks(tie_shape(a), tie_shape(b));
    });
    for (std::uint32_t rank = 0; rank < by_tie.size(); ++rank)
      tie_ranks_[by_tie[rank]] = rank;
  }

  // Packs compact from now on, if it can, for pressures up to `bound`.
  // Only before anything is packed.
  void bound_pressures(std::uint64_t bound) {
    if (std::bit_width(bound) + rank_bits_ > 32)
      return;
    pressure_bound_ = bound;
    packing_ = SlotPacking::Compact;
  }

  SlotPacking packing() const { return packing_; }

  static std::uint32_t transfer_in(const ReadySlot &slot) {
    return static_cast<std::uint32_t>(slot.tie);
  }
  static std::uint32_t earliest_in(const ReadySlot &slot) {
    return static_cast<std::uint32_t>(slot.lead >> 32);
  }
  ReadyKey key_in(const ReadySlot &slot) const {
    return {.earliest = earliest_in(slot), .pressure = pressures_[transfer_in(slot)]};
  }

  // Whether storing `key` keeps the current packing; if not, `widen_for`
  // moves to one that holds it, and every slot held must be repacked.
  bool fits(const ReadyKey &key) const {
    switch (packing_) {
    case SlotPacking::Compact:
      return key.pressure <= pressure_bound_;
    case SlotPacking::Wide:
      return key.pressure < pressure_cap;
    case SlotPacking::Saturated:
      return true;
    }
    return true;
  }
  void widen_for(const ReadyKey &key) {
    packing_ = key.pressure < pressure_cap ? SlotPacking::Wide : SlotPacking::Saturated;
  }
  // The slot of `transfer` with `key` (which must fit), remembering its pressure.
  ReadySlot pack(std::uint32_t transfer, const ReadyKey &key) {
    pressures_[transfer] = key.pressure;
    return {.lead = lead_of(transfer, key),
            .tie = std::uint64_t{tie_ranks_[transfer]} << 32 | transfer};
  }
  // `slot` with a new start, its pressure as it was.
  static ReadySlot restarted(const ReadySlot &slot, std::uint32_t earliest) {
    return {.lead = std::uint64_t{earliest} << 32 | (slot.lead & pressure_cap), .tie = slot.tie};
  }
  // `slot` packed the current way.
  ReadySlot repacked(const ReadySlot &slot) const {
    return {.lead = lead_of(transfer_in(slot), key_in(slot)), .tie = slot.tie};
  }

  // Whether `a` is taken before `b` under packing `P`.
  template <SlotPacking P> bool before(const ReadySlot &a, const ReadySlot &b) const {
    if constexpr (P == SlotPacking::Compact) {
      return a.lead < b.lead;
    } else {
      if constexpr (P == SlotPacking::Saturated) {
        if (a.lead == b.lead && (a.lead & pressure_cap) == 0) {
          const std::uint64_t pa = pressures_[transfer_in(a)];
          const std::uint64_t pb = pressures_[transfer_in(b)];
          if (pa != pb)
            return pa > pb;
        }
      }
      return wide(a) < wide(b);
    }
  }
  // The compared value of a slot under packing `P`.
  template <SlotPacking P> static auto order_value(const ReadySlot &slot) {
    if constexpr (P == SlotPacking::Compact)
      return slot.lead;
    else
      return wide(slot);
  }

private:
  __extension__ using Wide = unsigned __int128;
  static constexpr std::uint64_t pressure_cap = std::numeric_limits<std::uint32_t>::max();

  static Wide wide(const ReadySlot &slot) { return Wide{slot.lead} << 64 | slot.tie; }
  std::uint64_t lead_of(std::uint32_t transfer, const ReadyKey &key) const {
    const std::uint64_t start = std::uint64_t{key.earliest} << 32;
    if (packing_ == SlotPacking::Compact)
      return start | (pressure_bound_ - key.pressure) << rank_bits_ | tie_ranks_[transfer];
    return start | (pressure_cap - std::min(key.pressure, pressure_cap));
  }

  std::vector<std::uint64_t> pressures_;
  std::vector<std::uint32_t> tie_ranks_;
  std::uint64_t pressure_bound_ = 0;
  std::uint32_t rank_bits_;
  SlotPacking packing_ = SlotPacking::Wide;
};

} // namespace vexa_codegen::exchange
