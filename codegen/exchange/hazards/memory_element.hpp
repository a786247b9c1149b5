// Tile memory as the scheduler protects it: fixed memory elements of 16 KiB
// below 0x80000 and 32 KiB from there up. Transfers whose spans touch a common
// element are kept apart in time by the hazard histories, and a multicast may
// loop back to its own source tile only into elements its reads do not touch.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <vector>

namespace vexa_codegen::exchange::hazards {

// One memory element of one tile; the tile is implied by where it is stored.
// Ordered by region, then element number.
struct ExchangeMemoryElement {
  // 0 below 0x80000, 1 from 0x80000 up.
  std::uint8_t region = 0;
  std::uint32_t element = 0;

  friend constexpr auto operator<=>(const ExchangeMemoryElement &,
                                    const ExchangeMemoryElement &) = default;
};

// The element holding byte address `address`.
ExchangeMemoryElement memory_element_of(std::uint32_t address);

// The exclusive end address of `element`, saturating at 0xFFFFFFFF.
std::uint32_t memory_element_end(ExchangeMemoryElement element);

// The elements touched by the span [address, address + 4 * words), ascending
// and without duplicates. The end saturates at 0xFFFFFFFF; an empty span has
// no elements.
std::vector<ExchangeMemoryElement> span_memory_elements(std::uint32_t address, std::uint32_t words);

// Whether two ascending element lists hold a common element.
bool share_memory_element(std::span<const ExchangeMemoryElement> x,
                          std::span<const ExchangeMemoryElement> y);

// Whether the spans [a, a + 4 * a_words) and [b, b + 4 * b_words) touch at
// least one common element, whether or not their bytes overlap.
bool spans_share_effective_memory_element(std::uint32_t a, std::uint32_t a_words, std::uint32_t b,
                                          std::uint32_t b_words);

} // namespace vexa_codegen::exchange::hazards
