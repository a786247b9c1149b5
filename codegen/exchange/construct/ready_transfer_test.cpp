#include "codegen/exchange/construct/ready_transfer.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/construct/ready_heap.hpp"

namespace vexa_codegen::exchange {
namespace {

// Each entry is taken before the next; every pair differs in one more field
// further down the order.
const std::vector<ReadyTransfer> ranked = {
    // pressure, transfer, earliest, items, receivers, source
    {10, 9, 0, 1, 1, 9},  // earliest start first
    {50, 8, 5, 1, 1, 9},  // then the most pressure
    {40, 7, 5, 1, 3, 9},  // then the most receivers
    {40, 6, 5, 1, 2, 9},  //
    {40, 5, 5, 64, 1, 9}, // then the most items
    {40, 4, 5, 8, 1, 2},  // then the lowest source
    {40, 3, 5, 8, 1, 7},  //
    {40, 1, 5, 8, 1, 8},  // then the lowest index
    {40, 2, 5, 8, 1, 8},  //
};

TEST(ReadyTransfer, OrderIsEarliestPressureReceiversItemsSourceIndex) {
  for (std::size_t i = 0; i < ranked.size(); ++i)
    for (std::size_t j = 0; j < ranked.size(); ++j)
      EXPECT_EQ(outranks(ranked[i], ranked[j]), i < j) << i << " vs " << j;
}

TEST(ReadyHeap, PopsInRankOrderWhateverThePushOrderAndTopReplacements) {
  std::vector<ReadyTransfer> shuffled = ranked;
  std::reverse(shuffled.begin(), shuffled.end());
  std::rotate(shuffled.begin(), shuffled.begin() + 4, shuffled.end());
  ReadyHeap heap;
  for (const ReadyTransfer &entry : shuffled)
    heap.push(entry);
  // Replacing the top with a worse key moves it down to its rank.
  ReadyTransfer demoted = heap.top();
  demoted.earliest = 6;
  heap.replace_top(demoted);
  std::vector<ReadyTransfer> popped;
  while (!heap.empty()) {
    popped.push_back(heap.top());
    heap.pop();
  }
  std::vector<ReadyTransfer> expected(ranked.begin() + 1, ranked.end());
  expected.push_back(demoted);
  EXPECT_EQ(popped, expected);
}

} // namespace
} // namespace vexa_codegen::exchange
