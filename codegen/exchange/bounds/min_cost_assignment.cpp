// Rows are added one at a time. For each, a Dijkstra-like search over columns
// with reduced costs (cost - row potential - column potential, never
// negative) finds the cheapest augmenting path from the new row to a free
// column; the potentials are raised along the way so that every matched cell
// keeps reduced cost 0. After the last row the matching is optimal, and its
// cost is minus the potential of the extra column 0 that roots every search.
// Columns are scanned in index order and the first least one is kept, so the
// path, and with it every intermediate state, is one for a given matrix.
#include "codegen/exchange/bounds/min_cost_assignment.hpp"

#include <limits>

namespace vexa_codegen::exchange {
namespace {

constexpr std::int64_t infinite = std::numeric_limits<std::int64_t>::max();

class Hungarian {
public:
  explicit Hungarian(const CostMatrix &costs)
      : costs_(costs), n_(costs.size()), row_potential_(n_ + 1, 0), column_potential_(n_ + 1, 0),
        row_of_column_(n_ + 1, 0), previous_column_(n_ + 1, 0) {}

  std::int64_t solve() {
    for (std::size_t row = 1; row <= n_; ++row)
      add_row(row);
    return -column_potential_[0];
  }

private:
  // Rows and columns count from 1 here; column 0 holds the row being added.
  std::int64_t cost(std::size_t row, std::size_t column) const {
    return costs_.at(row - 1, column - 1);
  }

  void add_row(std::size_t row) {
    row_of_column_[0] = row;
    std::vector<std::int64_t> least(n_ + 1, infinite);
    std::vector<bool> reached(n_ + 1, false);
    std::size_t column = 0;
    do {
      reached[column] = true;
      const std::size_t from = row_of_column_[column];
      std::int64_t delta = infinite;
      std::size_t next = 0;
      for (std::size_t j = 1; j <= n_; ++j) {
        if (reached[j])
          continue;
        const std::int64_t reduced = cost(from, j) - row_potential_[from] - column_potential_[j];
        if (reduced < least[j]) {
          least[j] = reduced;
          previous_column_[j] = column;
        }
        if (least[j] < delta) {
          delta = least[j];
          next = j;
        }
      }
      for (std::size_t j = 0; j <= n_; ++j) {
        if (reached[j]) {
          row_potential_[row_of_column_[j]] += delta;
          column_potential_[j] -= delta;
        } else {
          least[j] -= delta;
        }
      }
      column = next;
    } while (row_of_column_[column] != 0);
    // Shift the matching along the path back to column 0.
    do {
      const std::size_t previous = previous_column_[column];
      row_of_column_[column] = row_of_column_[previous];
      column = previous;
    } while (column != 0);
  }

  const CostMatrix &costs_;
  std::size_t n_;
  std::vector<std::int64_t> row_potential_;
  std::vector<std::int64_t> column_potential_;
  std::vector<std::size_t> row_of_column_;
  std::vector<std::size_t> previous_column_;
};

} // namespace

std::int64_t min_cost_assignment(const CostMatrix &costs) { return Hungarian(costs).solve(); }

} // namespace vexa_codegen::exchange
