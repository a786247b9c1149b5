// Charging the shared validation budget.
#include "exchange/builder/validation_budget.hpp"

namespace vexa_exchange {

// Takes the units with a compare-and-swap loop rather than a subtract and check, so the counter
// never falls below zero.
bool ValidationBudget::try_charge(std::uint64_t cost) const {
  // On a failed exchange, compare_exchange_weak reloads current, so the check below reruns on the
  // newest value.
  std::uint64_t current = remaining_->load(std::memory_order_relaxed);
  do {
    if (current < cost)
      return false;
  } while (!remaining_->compare_exchange_weak(current, current - cost, std::memory_order_relaxed));
  return true;
}

} // namespace vexa_exchange
