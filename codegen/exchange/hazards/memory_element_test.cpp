/*
 * Pins the address-to-element rule at region and element boundaries, and the saturating element
 * ends at the top of the address space. It also checks element ordering, and which elements a span
 * touches, including empty and saturated spans. The last test shows that sharing is decided per
 * element, not by overlapping bytes.
 */
#include "codegen/exchange/hazards/memory_element.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace vexa_codegen::exchange::hazards {
namespace {

using Elements = std::vector<ExchangeMemoryElement>;

TEST(MemoryElement, AddressesMapToSixteenThenThirtyTwoKibElements) {
  struct Case {
    std::uint32_t address;
    ExchangeMemoryElement element;
  };
  // The last case works out as (0xFFFFFFFF - 0x80000) >> 15 = 0xFFF7FFFF >> 15 = 0x1FFEF, the
  // highest element of region 1.
  const Case cases[] = {
      {0x0, {0, 0}},     {0x3FFF, {0, 0}},  {0x4000, {0, 1}},  {0x7FFFF, {0, 31}},
      {0x80000, {1, 0}}, {0x87FFF, {1, 0}}, {0x88000, {1, 1}}, {0xFFFFFFFF, {1, 0x1FFEF}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(memory_element_of(c.address), c.element) << std::hex << c.address;
}

TEST(MemoryElement, EndsSaturateAtTheTopOfTheAddressSpace) {
  EXPECT_EQ(memory_element_end({0, 0}), 0x4000u);
  EXPECT_EQ(memory_element_end({0, 31}), 0x80000u);
  EXPECT_EQ(memory_element_end({1, 0}), 0x88000u);
  EXPECT_EQ(memory_element_end({1, 0x1FFEF}), 0xFFFFFFFFu);
  EXPECT_EQ(memory_element_end({1, 0xFFFFFFFF}), 0xFFFFFFFFu);
}

TEST(MemoryElement, OrderIsRegionThenElement) {
  // Region compares first, so element 500 of region 0 is still below element 0 of region 1.
  EXPECT_LT((ExchangeMemoryElement{0, 500}), (ExchangeMemoryElement{1, 0}));
  EXPECT_LT((ExchangeMemoryElement{1, 2}), (ExchangeMemoryElement{1, 3}));
  EXPECT_EQ((ExchangeMemoryElement{1, 3}), (ExchangeMemoryElement{1, 3}));
}

TEST(MemoryElement, SpansListEveryTouchedElementInOrder) {
  // Crossing into the high region.
  EXPECT_EQ(span_memory_elements(0x7FFFC, 2), (Elements{{0, 31}, {1, 0}}));
  // Ending exactly on an element boundary does not touch the next element.
  EXPECT_EQ(span_memory_elements(0x3FF0, 4), (Elements{{0, 0}}));
  // Five words from 0x3FF0 end at 0x4004, one word into element 1.
  EXPECT_EQ(span_memory_elements(0x3FF0, 5), (Elements{{0, 0}, {0, 1}}));
  // 0x7C000 + 4 * 0x3001 = 0x88004, so the last byte, 0x88003, lies in element 1 of region 1.
  EXPECT_EQ(span_memory_elements(0x7C000, 0x3001), (Elements{{0, 31}, {1, 0}, {1, 1}}));
  // The end saturates instead of wrapping to low addresses.
  EXPECT_EQ(span_memory_elements(0xFFFFFFF0, 8), (Elements{{1, 0x1FFEF}}));
  // The end saturates to 0xFFFFFFFF. The start's element is (0xFFFF0000 - 0x80000) >> 15 =
  // 0x1FFEE, so two elements are touched.
  EXPECT_EQ(span_memory_elements(0xFFFF0000, 0xFFFFFFFF), (Elements{{1, 0x1FFEE}, {1, 0x1FFEF}}));
  // 4 * 0x40000000 saturates, so the span covers 32 low elements plus high elements 0 through
  // 0x1FFEF.
  EXPECT_EQ(span_memory_elements(0, 0x40000000).size(), 32u + 0x1FFF0u);
}

TEST(MemoryElement, EmptySpansHaveNoElements) {
  EXPECT_TRUE(span_memory_elements(0x1000, 0).empty());
  // The saturated end equals the start, so the byte at 0xFFFFFFFF is never part of any span.
  EXPECT_TRUE(span_memory_elements(0xFFFFFFFF, 1).empty());
  EXPECT_FALSE(spans_share_effective_memory_element(0x1000, 0, 0x1000, 4));
  EXPECT_FALSE(spans_share_effective_memory_element(0x1000, 4, 0x1000, 0));
  EXPECT_FALSE(spans_share_effective_memory_element(0xFFFFFFFF, 1, 0xFFFFFFFF, 1));
}

TEST(MemoryElement, SpansShareElementsNotBytes) {
  // Disjoint bytes in one 16 KiB element.
  EXPECT_TRUE(spans_share_effective_memory_element(0x4000, 4, 0x7F00, 4));
  // Adjacent elements only.
  EXPECT_FALSE(spans_share_effective_memory_element(0x0, 0x1000, 0x4000, 4));
  // A long span meets a short one in its last element only.
  EXPECT_TRUE(spans_share_effective_memory_element(0x0, 0x20001, 0x80004, 1));
  // Swapping the arguments gives the same answer; 0x20001 words from 0 end at 0x80004, which
  // reaches element 0 of region 1.
  EXPECT_TRUE(spans_share_effective_memory_element(0x80004, 1, 0x0, 0x20001));
  // 0x20000 words end exactly at 0x80000, so this span stops before region 1, where 0x80004 lies.
  EXPECT_FALSE(spans_share_effective_memory_element(0x0, 0x20000, 0x80004, 1));
  // Same element number, different regions.
  EXPECT_FALSE(spans_share_effective_memory_element(0x0, 1, 0x80000, 1));
}

} // namespace
} // namespace vexa_codegen::exchange::hazards
