// A contiguous run of bits inside a 32-bit instruction word. Every field of
// every instruction form is described once as a `BitField`, and both the word
// constructors and the readers go through that description, so an encoder and
// a decoder cannot disagree about where a field lives.
#pragma once

#include <cstdint>

#include "runtime/invariant.hpp"

namespace vexa_exchange {

struct BitField {
  unsigned shift;
  unsigned width;

  // Largest value the field holds.
  constexpr std::uint32_t max() const {
    return width >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << width) - 1;
  }
  // The field's bits in place.
  constexpr std::uint32_t mask() const { return max() << shift; }
  constexpr bool fits(std::uint32_t value) const { return value <= max(); }

  constexpr std::uint32_t get(std::uint32_t word) const { return (word >> shift) & max(); }
  constexpr std::uint32_t cleared(std::uint32_t word) const { return word & ~mask(); }
  // `word` with the field replaced by `value`. A value that does not fit is a
  // caller bug: every caller range-checks first or reports its own error.
  constexpr std::uint32_t with(std::uint32_t word, std::uint32_t value) const {
    VEXA_INVARIANT(fits(value), "bit field value fits");
    return cleared(word) | (value << shift);
  }
  // The field alone, as it sits in a word.
  constexpr std::uint32_t place(std::uint32_t value) const { return with(0, value); }
};

} // namespace vexa_exchange
