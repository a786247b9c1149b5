// The greedy scheduler's queue entry for one transfer whose predecessors are
// all placed, and the total order in which entries are taken: the earliest
// possible start first, then the most loaded endpoints, the most receivers,
// the longest payload, the lowest source tile and the lowest index.
#pragma once

#include <cstdint>

namespace vexa_codegen::exchange {

struct ReadyTransfer {
  // The current pressure counters of the transfer's resources, summed once
  // per occurrence.
  std::uint64_t pressure = 0;
  std::uint32_t transfer = 0;
  // The cycle from which the transfer could start, as of its last refresh.
  std::uint32_t earliest = 0;
  std::uint32_t items = 0;
  std::uint16_t receivers = 0;
  std::uint16_t source = 0;

  friend bool operator==(const ReadyTransfer &, const ReadyTransfer &) = default;
};

// Whether `a` is taken before `b`. Total: entries of distinct transfers
// always differ.
constexpr bool outranks(const ReadyTransfer &a, const ReadyTransfer &b) {
  if (a.earliest != b.earliest)
    return a.earliest < b.earliest;
  if (a.pressure != b.pressure)
    return a.pressure > b.pressure;
  if (a.receivers != b.receivers)
    return a.receivers > b.receivers;
  if (a.items != b.items)
    return a.items > b.items;
  if (a.source != b.source)
    return a.source < b.source;
  return a.transfer < b.transfer;
}

// The heaps' order: the greatest entry is the one taken first.
struct ReadyOrder {
  constexpr bool operator()(const ReadyTransfer &a, const ReadyTransfer &b) const {
    return outranks(b, a);
  }
};

} // namespace vexa_codegen::exchange
