// The address-to-element rule and the span walks built on it.
#include "codegen/exchange/hazards/memory_element.hpp"

#include "codegen/exchange/hazards/memory_element_walk.hpp"
#include "runtime/checked.hpp"

namespace vexa_codegen::exchange::hazards {
namespace {

// Addresses below this base are in region 0. Addresses at or above it are in region 1, whose
// elements are counted from this base, so 0x80000 is element 0 of region 1.
constexpr std::uint32_t high_region_base = 0x80000;
// A shift of 14 divides by 16384. For example, 0x4000 gives element 1 and 0x7FFFF gives element
// 31.
constexpr unsigned low_element_shift = 14;  // 16 KiB
constexpr unsigned high_element_shift = 15; // 32 KiB

} // namespace

// Region 1 example: 0x88000 - 0x80000 = 0x8000, and shifting by 15 gives element 1.
ExchangeMemoryElement memory_element_of(std::uint32_t address) {
  if (address < high_region_base)
    return {0, address >> low_element_shift};
  return {1, (address - high_region_base) >> high_element_shift};
}

std::uint32_t memory_element_end(ExchangeMemoryElement element) {
  using vexa_runtime::saturating_add;
  using vexa_runtime::saturating_mul;
  const std::uint32_t base = element.region == 0 ? 0 : high_region_base;
  const std::uint32_t size = 1u << (element.region == 0 ? low_element_shift : high_element_shift);
  // The end is base + (element + 1) * size, with every step saturating. For {1, 0} that is 0x80000
  // + 0x8000 = 0x88000. For {1, 0x1FFEF}, 0x80000 + 0x1FFF0 * 0x8000 reaches 2^32, so it clamps to
  // 0xFFFFFFFF instead of wrapping to 0.
  return saturating_add(base, saturating_mul(saturating_add(element.element, 1u), size));
}

MemoryElementWalk::MemoryElementWalk(std::uint32_t address, std::uint32_t words) {
  using vexa_runtime::saturating_add;
  using vexa_runtime::saturating_mul;
  // The byte end is address + 4 * words, saturated so that a span near the top of memory stops at
  // 0xFFFFFFFF instead of wrapping below its start.
  end_ = saturating_add(address, saturating_mul(4u, words));
  // The saturated end is never below the address, so start is the address. The span is empty when
  // the end equals it, as with zero words or with address 0xFFFFFFFF and one word.
  start_ = address < end_ ? address : end_;
}

std::vector<ExchangeMemoryElement> span_memory_elements(std::uint32_t address,
                                                        std::uint32_t words) {
  const MemoryElementWalk walk(address, words);
  return {walk.begin(), walk.end()};
}

bool share_memory_element(std::span<const ExchangeMemoryElement> x,
                          std::span<const ExchangeMemoryElement> y) {
  // Both lists are ascending: one merge step per element decides.
  auto i = x.begin();
  auto j = y.begin();
  while (i != x.end() && j != y.end()) {
    if (*i == *j)
      return true;
    if (*i < *j)
      ++i;
    else
      ++j;
  }
  return false;
}

bool spans_share_effective_memory_element(std::uint32_t a, std::uint32_t a_words, std::uint32_t b,
                                          std::uint32_t b_words) {
  // This builds both element lists in full and then merges them, so the cost grows with the number
  // of elements spanned, not with the number of bytes.
  return share_memory_element(span_memory_elements(a, a_words), span_memory_elements(b, b_words));
}

} // namespace vexa_codegen::exchange::hazards
