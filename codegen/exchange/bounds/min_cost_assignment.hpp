// The least total cost of matching every row of a square cost matrix to a
// distinct column (the Hungarian algorithm with potentials, O(n^3) for n
// rows). The assignment bound uses it to relax a shortest Hamiltonian path:
// every node one successor and one predecessor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexa_codegen::exchange {

// A square matrix of costs, row-major.
class CostMatrix {
public:
  // Cells that no assignment may use: far above any sum of real costs, far
  // below the overflow of a sum of such cells.
  static constexpr std::int64_t unusable = std::int64_t{1} << 52;

  explicit CostMatrix(std::size_t size) : size_(size), cells_(size * size, 0) {}

  std::size_t size() const { return size_; }
  std::int64_t &at(std::size_t row, std::size_t column) { return cells_[row * size_ + column]; }
  std::int64_t at(std::size_t row, std::size_t column) const {
    return cells_[row * size_ + column];
  }

private:
  std::size_t size_;
  std::vector<std::int64_t> cells_;
};

// The least sum over rows of the cost of each row's column, the columns all
// distinct; 0 for an empty matrix. Real costs must lie in
// (-unusable / size, unusable / size).
std::int64_t min_cost_assignment(const CostMatrix &costs);

} // namespace vexa_codegen::exchange
