#include "codegen/exchange/hazards/memory_element_walk.hpp"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace vexa_codegen::exchange::hazards {
namespace {

using Elements = std::vector<ExchangeMemoryElement>;

Elements walked(std::uint32_t address, std::uint32_t words) {
  const MemoryElementWalk walk(address, words);
  return {walk.begin(), walk.end()};
}

// Every word of the span, one at a time, keeping each element once: slow,
// but plainly the elements the span touches.
Elements word_by_word(std::uint32_t address, std::uint32_t words) {
  Elements elements;
  for (std::uint64_t word = 0; word < words; ++word) {
    const std::uint64_t byte = address + 4 * word;
    if (byte > 0xFFFFFFFE)
      break;
    const ExchangeMemoryElement element = memory_element_of(static_cast<std::uint32_t>(byte));
    if (elements.empty() || elements.back() != element)
      elements.push_back(element);
  }
  return elements;
}

TEST(MemoryElementWalk, EdgesOfRegionsAndOfTheAddressSpace) {
  struct Case {
    std::uint32_t address;
    std::uint32_t words;
    Elements expected;
  };
  const Case cases[] = {
      {0x1000, 0, {}},
      {0xFFFFFFFF, 1, {}},
      {0x3FF0, 4, {{0, 0}}},
      {0x3FF0, 5, {{0, 0}, {0, 1}}},
      {0x7FFFC, 2, {{0, 31}, {1, 0}}},
      {0x7C000, 0x3001, {{0, 31}, {1, 0}, {1, 1}}},
      {0xFFFFFFF0, 8, {{1, 0x1FFEF}}},
      {0xFFFF0000, 0xFFFFFFFF, {{1, 0x1FFEE}, {1, 0x1FFEF}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " + " << c.words << " words");
    EXPECT_EQ(walked(c.address, c.words), c.expected);
    EXPECT_EQ(span_memory_elements(c.address, c.words), c.expected);
    EXPECT_EQ(MemoryElementWalk(c.address, c.words).empty(), c.expected.empty());
  }
}

TEST(MemoryElementWalk, AgreesWithAWordByWordWalkOnRandomSpans) {
  std::mt19937 random(23);
  // Addresses cluster around the region boundary and the top of the address
  // space, where the element size changes and the end saturates.
  const std::uint32_t bases[] = {0, 0x7A000, 0x80000, 0xFFFA0000};
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t base = bases[random() % std::size(bases)];
    const std::uint32_t address = base + static_cast<std::uint32_t>(random() % 0x40000);
    const std::uint32_t words = static_cast<std::uint32_t>(random() % 0x8000);
    SCOPED_TRACE(testing::Message() << std::hex << address << " + " << words << " words");
    ASSERT_EQ(walked(address, words), word_by_word(address, words));
  }
}

} // namespace
} // namespace vexa_codegen::exchange::hazards
