/*
 * Checks min_cost_assignment two ways. Small hand-worked matrices cover the empty case, rows
 * competing for one column, negative costs and unusable cells. Then 200 seeded random matrices of
 * size 1 to 6 are compared with an exhaustive minimum over all column permutations.
 */
#include "codegen/exchange/bounds/min_cost_assignment.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "workload/random.hpp"

namespace vexa_codegen::exchange {
namespace {

// Reads rows[r][c] only for c < rows.size(), so each inner row must have at least as many entries
// as there are rows.
CostMatrix matrix(const std::vector<std::vector<std::int64_t>> &rows) {
  CostMatrix costs(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows.size(); ++c)
      costs.at(r, c) = rows[r][c];
  return costs;
}

// Every permutation, for matrices small enough to enumerate.
std::int64_t brute_force(const CostMatrix &costs) {
  // Starting from the ascending identity lets next_permutation visit all n! orders; for size 6
  // that is 720.
  std::vector<std::size_t> columns(costs.size());
  std::iota(columns.begin(), columns.end(), std::size_t{0});
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  do {
    std::int64_t sum = 0;
    for (std::size_t r = 0; r < costs.size(); ++r)
      sum += costs.at(r, columns[r]);
    best = std::min(best, sum);
  } while (std::next_permutation(columns.begin(), columns.end()));
  return best;
}

TEST(MinCostAssignment, SolvesHandCheckedMatrices) {
  struct Case {
    const char *name;
    std::vector<std::vector<std::int64_t>> rows;
    std::int64_t cost;
  };
  // x marks cells no assignment may use; the solver must route around them.
  constexpr std::int64_t x = CostMatrix::unusable;
  const std::vector<Case> cases{
      {"empty", {}, 0},
      {"one cell", {{7}}, 7},
      // Every row is cheapest in column 0; the best gives it to row 0 and
      // costs 1 + 4 + 3.
      {"rows competing for one column", {{1, 4, 5}, {2, 4, 6}, {1, 3, 3}}, 8},
      {"negative costs", {{-5, 0}, {0, -5}}, -10},
      // A forbidden diagonal leaves the two 3-cycles; the cheaper one costs 3.
      {"unusable cells avoided", {{x, 1, 9}, {9, x, 1}, {1, 9, x}}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(min_cost_assignment(matrix(c.rows)), c.cost);
  }
}

TEST(MinCostAssignment, MatchesEveryPermutationOnRandomMatrices) {
  // A fixed seed makes every instance reproducible, so a failing instance number can be rerun.
  snapshot_gen::Random random(24);
  for (int instance = 0; instance < 200; ++instance) {
    const std::size_t size = 1 + random.below(6);
    CostMatrix costs(size);
    for (std::size_t r = 0; r < size; ++r)
      for (std::size_t c = 0; c < size; ++c)
        costs.at(r, c) = static_cast<std::int64_t>(random.below(41)) - 10;
    EXPECT_EQ(min_cost_assignment(costs), brute_force(costs)) << "instance " << instance;
  }
}

} // namespace
} // namespace vexa_codegen::exchange
