// The work budget of the builder's incremental encoding proofs. Every proof
// charges an estimate of its encoding work; once the budget cannot cover a
// charge, the proof fails instead of running, which bounds the time a
// pathological phase can spend proving placements.
//
// The counter is shared by reference: copies of a builder (a schedule tried
// and then kept or dropped) draw on the same budget. Charges use a
// compare-and-swap loop, so the remaining amount never drops below zero even
// if several holders charge at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace vexa_exchange {

class ValidationBudget {
public:
  explicit ValidationBudget(std::uint64_t units)
      : remaining_(std::make_shared<std::atomic<std::uint64_t>>(units)) {}

  // Takes `cost` units if at least that many remain; otherwise takes nothing
  // and returns false.
  bool try_charge(std::uint64_t cost) const;

  std::uint64_t remaining() const { return remaining_->load(std::memory_order_relaxed); }

private:
  std::shared_ptr<std::atomic<std::uint64_t>> remaining_;
};

} // namespace vexa_exchange
