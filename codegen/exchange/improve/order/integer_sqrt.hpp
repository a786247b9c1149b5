// The floor of a square root on unsigned 64-bit integers, exact for every
// value (a floating-point root rounds wrongly near large perfect squares).
// The order searches size their windows and buckets with it so that the
// favoured regions grow sublinearly.
#pragma once

#include <cstdint>

namespace vexa_codegen::exchange::order {

constexpr std::uint64_t integer_sqrt(std::uint64_t value) {
  // Bit-by-bit: try each result bit from the highest that can be set.
  std::uint64_t root = 0;
  for (std::uint64_t bit = std::uint64_t{1} << 31;; bit >>= 1) {
    const std::uint64_t candidate = root | bit;
    if (candidate * candidate <= value)
      root = candidate;
    if (bit == 1)
      return root;
  }
}

} // namespace vexa_codegen::exchange::order
