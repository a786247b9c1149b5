// A repair group: the transfers of a phase that occupy the same endpoints
// (source, partner and the set of destination tiles). All members of a group
// always share their simulated ready cycle and endpoint work, so the group
// offers the repair queue one entry at a time: its preferred ready member, or
// a member of the same bucket that continues a destination tile's receive
// address stream where the preferred one does not.
#pragma once

#include <cstdint>
#include <functional>
#include <memory_resource>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codegen/exchange/improve/order/repair_ready.hpp"

namespace vexa_codegen::exchange::order {

// A destination tile and the byte address a transfer writes there.
using DestinationSlot = std::pair<std::uint16_t, std::uint32_t>;

struct DestinationSlotHash {
  std::size_t operator()(const DestinationSlot &slot) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t{slot.first} << 32) | slot.second);
  }
};

// The containers allocate from a memory resource: a search builds one group
// per endpoint set and drops them all at its end, so it hands them an arena.
struct RepairGroup {
  // Static ready keys of the members whose predecessors are all scheduled and
  // which are not scheduled yet.
  std::pmr::set<RepairReady> ready;
  // Every member, listed under each of its (destination tile, byte address)
  // pairs, in transfer-index order. Hashed: `best` looks up every destination
  // of a wide multicast each time the group is offered, and the lists are
  // only ever found, never walked in key order.
  std::pmr::unordered_map<DestinationSlot, std::pmr::vector<std::uint32_t>, DestinationSlotHash>
      by_destination;
  // Bumped by the search each time the group is touched; a queue entry of an
  // older version is stale.
  std::uint64_t version = 0;

  RepairGroup() = default;
  explicit RepairGroup(std::pmr::memory_resource *memory) : ready(memory), by_destination(memory) {}

  // The greatest full record among the preferred ready member and the ready
  // members of its bucket that continue one of its destinations' receive
  // streams; absent when no member is ready. In broader scope
  // the records' strict bucket is cleared. The members must share their
  // endpoint tiles, as the search's groups do: a candidate's ready cycle and
  // endpoint work are taken from the preferred member's record.
  std::optional<RepairReady> best(const RepairState &state, RepairScope scope) const;
};

} // namespace vexa_codegen::exchange::order
