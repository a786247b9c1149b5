// Checks of a proposed transfer order: the index order to start from, and
// whether an order lists every transfer once, after its predecessors.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codegen/exchange/problem/scheduling_problem.hpp"

namespace vexa_codegen::exchange::test {

inline std::vector<std::uint32_t> index_order(std::size_t n) {
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t t = 0; t < n; ++t)
    order[t] = t;
  return order;
}

// Empty when `order` lists every transfer once, each after all of its
// predecessors; otherwise what is wrong with it.
inline std::string topological_permutation_fault(const SchedulingProblem &problem,
                                                 std::span<const std::uint32_t> order) {
  const std::size_t n = problem.transfers.size();
  if (order.size() != n)
    return "order has " + std::to_string(order.size()) + " entries for " + std::to_string(n) +
           " transfers";
  std::vector<bool> placed(n, false);
  for (const std::uint32_t t : order) {
    if (t >= n || placed[t])
      return "transfer " + std::to_string(t) + " is out of range or repeated";
    for (const std::uint32_t p : problem.predecessors[t])
      if (!placed[p])
        return "transfer " + std::to_string(t) + " precedes its predecessor " + std::to_string(p);
    placed[t] = true;
  }
  return {};
}

} // namespace vexa_codegen::exchange::test
