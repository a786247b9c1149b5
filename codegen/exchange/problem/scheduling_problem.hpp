// One phase as the scheduler sees it: the pending transfers, the memory
// dependencies between them and the work each tile carries. A transfer that
// touches bytes an earlier transfer also touches, where at least one of the
// two writes them, must wait for the earlier one to finish; every dependency
// therefore runs from a lower transfer index to a higher one, and snapshot
// order is always a valid placement order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"

namespace vexa_codegen::exchange {

struct SchedulingProblem {
  // Per transfer, the transfers that must finish before it starts; ascending.
  std::vector<std::vector<std::uint32_t>> predecessors;
  // Per transfer, the transfers that wait for it; ascending.
  std::vector<std::vector<std::uint32_t>> successors;
  // Per tile, the items of every transfer touching it, once per role (source,
  // partner or destination).
  std::vector<std::uint64_t> tile_work;
  // Borrowed: the list must outlive the problem.
  std::span<const PendingTransfer> transfers;
  std::uint16_t tile_count = 0;

  // Builds the dependencies and tile work of transfers produced by
  // `pending_from_problem`; it relies on their checks and cannot fail.
  static SchedulingProblem create(std::span<const PendingTransfer> transfers,
                                  std::uint16_t tile_count);
  // The problem borrows its transfers, so a temporary list is refused.
  static SchedulingProblem create(std::vector<PendingTransfer> &&transfers,
                                  std::uint16_t tile_count) = delete;
};

} // namespace vexa_codegen::exchange
