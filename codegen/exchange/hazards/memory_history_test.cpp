/*
 * Checks MemoryHistory's overlap queries on hand-placed intervals. The cases cover half-open
 * edges, the running maximum that finds long intervals behind later starts, sorted insertion, and
 * a multi-element query reporting the latest conflicting end.
 */
#include "codegen/exchange/hazards/memory_history.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace vexa_codegen::exchange::hazards {
namespace {

constexpr ExchangeMemoryElement low0{0, 0};
constexpr ExchangeMemoryElement low1{0, 1};
constexpr ExchangeMemoryElement high0{1, 0};

// With [10, 20) recorded, a query ending at 10 finds no interval starting before its end, and one
// starting at 20 sees a maximum end of 20, not above its start; moving either edge by one exposes
// the end 20.
TEST(MemoryHistory, IntervalsTouchingTheQueryDoNotConflict) {
  MemoryHistory history;
  const std::vector<ExchangeMemoryElement> elements{low0};
  history.record(elements, 10, 20);
  EXPECT_EQ(history.conflict_end(elements, 20, 30), std::nullopt);
  EXPECT_EQ(history.conflict_end(elements, 0, 10), std::nullopt);
  EXPECT_EQ(history.conflict_end(elements, 19, 30), 20u);
  EXPECT_EQ(history.conflict_end(elements, 0, 11), 20u);
  // Another element, and no element at all, never conflict.
  EXPECT_EQ(history.conflict_end(std::vector{low1}, 0, 100), std::nullopt);
  // An empty element list runs no per-element query, so the result stays empty.
  EXPECT_EQ(history.conflict_end({}, 0, 100), std::nullopt);
}

TEST(MemoryHistory, RunningMaximumCarriesLongIntervalsPastLaterStarts) {
  MemoryHistory history;
  const std::vector<ExchangeMemoryElement> elements{low0};
  // The list becomes [0,100) then [50,60), both with maximum end 100, so the query at [70,80)
  // lands on the second entry and still reports 100.
  history.record(elements, 0, 100);
  history.record(elements, 50, 60);
  EXPECT_EQ(history.conflict_end(elements, 70, 80), 100u);
  EXPECT_EQ(history.conflict_end(elements, 100, 120), std::nullopt);
}

TEST(MemoryHistory, InsertionKeepsStartsSortedAndRecomputesTheMaximumAfterIt) {
  MemoryHistory history;
  const std::vector<ExchangeMemoryElement> elements{low0};
  history.record(elements, 30, 40);
  history.record(elements, 10, 50);
  history.record(elements, 30, 35); // after the interval with the same start
  history.record(elements, 0, 5);
  // Inserting [10,50) before [30,40) raises that later entry's maximum to 50, and [0,5) at the
  // front leaves every maximum from the second entry on at 50.
  const std::vector<Interval> expected{{0, 5, 5}, {10, 50, 50}, {30, 40, 50}, {30, 35, 50}};
  EXPECT_EQ(history.intervals().at(low0), expected);
  // An interval that ends before a later, short one is still found.
  EXPECT_EQ(history.conflict_end(elements, 45, 48), 50u);
}

TEST(MemoryHistory, ConflictIsTheLatestEndOverEveryListedElement) {
  MemoryHistory history;
  history.record(std::vector{low0}, 0, 30);
  history.record(std::vector{low1, high0}, 5, 70);
  history.record(std::vector{high0}, 60, 90);
  EXPECT_EQ(history.conflict_end(std::vector{low0, low1}, 10, 20), 70u);
  // On low0 only [0,30) starts before 66 and it ends too early; on high0 the prefix through
  // [60,90) gives 90.
  EXPECT_EQ(history.conflict_end(std::vector{low0, high0}, 65, 66), 90u);
  EXPECT_EQ(history.conflict_end(std::vector{low0, high0}, 25, 26), 70u);
  EXPECT_EQ(history.conflict_end(std::vector{low0}, 40, 50), std::nullopt);
  // Recording lists every element, each with its own intervals.
  EXPECT_EQ(history.intervals().size(), 3u);
  EXPECT_EQ(history.intervals().at(high0).size(), 2u);
}

TEST(MemoryHistory, EmptySpansHaveNoElementsAndNeverConflict) {
  MemoryHistory history;
  history.record(span_memory_elements(0, 1), 0, 1000);
  EXPECT_EQ(history.conflict_end(span_memory_elements(0, 0), 0, 1000), std::nullopt);
  EXPECT_EQ(history.conflict_end(span_memory_elements(0xFFFFFFFF, 1), 0, 1000), std::nullopt);
  // Empty spans list no element; the span at 0x3FFC shares an element with the one at 0, so it
  // meets the whole recorded [0, 1000).
  EXPECT_EQ(history.conflict_end(span_memory_elements(0x3FFC, 1), 0, 1000), 1000u);
}

} // namespace
} // namespace vexa_codegen::exchange::hazards
