// The dependency side of placing a phase's transfers one at a time, in
// whatever order a scheduler chooses: how many predecessors each transfer
// still waits for, and the latest finish among those already placed, which is
// the earliest cycle the transfer may start. A transfer is ready once it waits
// for nothing and is not yet placed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {

class ReadyList {
public:
  explicit ReadyList(const SchedulingProblem &problem)
      : successors_(problem.successors), waiting_(problem.transfers.size()),
        ready_cycle_(problem.transfers.size(), 0), placed_(problem.transfers.size(), 0) {
    for (std::size_t t = 0; t < waiting_.size(); ++t)
      waiting_[t] = static_cast<std::uint32_t>(problem.predecessors[t].size());
  }

  std::size_t size() const { return waiting_.size(); }
  bool waits(std::uint32_t transfer) const { return waiting_[transfer] > 0; }
  bool placed(std::uint32_t transfer) const { return placed_[transfer] != 0; }
  bool ready(std::uint32_t transfer) const { return !waits(transfer) && !placed(transfer); }
  // The latest finish among the transfer's placed predecessors.
  std::uint32_t ready_cycle(std::uint32_t transfer) const { return ready_cycle_[transfer]; }

  // Records that the ready `transfer` was placed and finishes at `finish`,
  // and calls `released(successor)` for each successor, in ascending order,
  // that waited for this transfer last.
  template <typename Released>
  void place(std::uint32_t transfer, std::uint32_t finish, Released &&released) {
    VEXA_INVARIANT(ready(transfer), "placed transfer was ready");
    placed_[transfer] = 1;
    for (const std::uint32_t successor : successors_[transfer]) {
      ready_cycle_[successor] = std::max(ready_cycle_[successor], finish);
      VEXA_INVARIANT(waiting_[successor] > 0, "successor waits for predecessors");
      if (--waiting_[successor] == 0)
        released(successor);
    }
  }

private:
  std::span<const std::vector<std::uint32_t>> successors_;
  std::vector<std::uint32_t> waiting_;
  std::vector<std::uint32_t> ready_cycle_;
  std::vector<std::uint8_t> placed_;
};

} // namespace vexa_codegen::exchange
