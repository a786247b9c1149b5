// The ready priority of the repair search: the record that ranks a transfer
// ready to be placed against the others, and the simulation state it is
// computed from. A greater record is preferred. Its fields, in comparison
// order: the mode's strict bucket, the simulated ready cycle, the incumbent
// position bucket, how many destinations continue their tile's receive address
// stream, the neighborhood mark, the remaining work on the endpoints, the
// incumbent position and finally the transfer index, so the order is total.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"

namespace vexa_codegen::exchange::order {

// How far the repair search may move transfers from their incumbent
// positions.
enum class RepairScope : std::uint8_t {
  Broader, // the simulated ready cycle dominates, under a work budget
  Local,   // the incumbent position bucket dominates; always finishes
};

struct RepairReady {
  // `bucket` in local scope, 0 in broader scope; smaller is preferred.
  std::uint64_t strict_bucket = 0;
  // Earliest cycle at which every endpoint side the transfer needs is free;
  // smaller is preferred.
  std::uint32_t ready_cycle = 0;
  // Incumbent position divided by the bucket width; smaller is preferred.
  std::uint64_t bucket = 0;
  // Destinations whose address is where their tile's last receive ended;
  // more is preferred.
  std::uint64_t continued_destinations = 0;
  // In the critical neighborhood is preferred.
  bool in_neighborhood = false;
  // Remaining work summed over the endpoint tiles; more is preferred.
  std::uint64_t endpoint_work = 0;
  // Index in the incumbent order; smaller is preferred.
  std::uint64_t position = 0;
  // Index in the problem; smaller is preferred.
  std::uint32_t transfer = 0;

  friend bool operator==(const RepairReady &, const RepairReady &) = default;
  // Fields where smaller is preferred compare reversed, so that the greater
  // record is always the preferred one. Inline: the repair queue compares
  // records on every step of its heap.
  friend std::strong_ordering operator<=>(const RepairReady &a, const RepairReady &b) {
    if (const auto c = b.strict_bucket <=> a.strict_bucket; c != 0)
      return c;
    if (const auto c = b.ready_cycle <=> a.ready_cycle; c != 0)
      return c;
    if (const auto c = b.bucket <=> a.bucket; c != 0)
      return c;
    if (const auto c = a.continued_destinations <=> b.continued_destinations; c != 0)
      return c;
    if (const auto c = a.in_neighborhood <=> b.in_neighborhood; c != 0)
      return c;
    if (const auto c = a.endpoint_work <=> b.endpoint_work; c != 0)
      return c;
    if (const auto c = b.position <=> a.position; c != 0)
      return c;
    return b.transfer <=> a.transfer;
  }
};

// The repair simulation's state that priorities are computed from. Tile
// vectors have one entry per tile, transfer vectors one per transfer.
struct RepairState {
  std::span<const PendingTransfer> transfers;
  std::vector<std::uint32_t> send_free;
  std::vector<std::uint32_t> receive_free;
  // Per tile, the byte address just past the last block it received.
  std::vector<std::optional<std::uint32_t>> receive_continuation;
  std::vector<std::uint64_t> remaining_work;
  std::vector<std::uint64_t> position;
  std::vector<bool> in_neighborhood;
  // At least 1.
  std::uint64_t bucket_width = 1;
};

// The full record of `transfer` from the current state, with `strict_bucket`
// equal to `bucket`; the caller clears it in broader mode.
RepairReady repair_ready(std::uint32_t transfer, const RepairState &state);

// How many of `transfer`'s destinations start where their tile's last
// receive ended: the `continued_destinations` of its record.
std::uint64_t continued_destinations(std::uint32_t transfer, const RepairState &state);

// The record with only the parts that never change during the search: the
// bucket (also in `strict_bucket`, in both modes), the neighborhood mark, the
// position and the index. Ready sets are keyed by it.
RepairReady static_ready_key(std::uint32_t transfer, const RepairState &state);

} // namespace vexa_codegen::exchange::order
