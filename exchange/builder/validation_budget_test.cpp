/*
 * Checks that a charge succeeds only when the remaining units cover it and otherwise changes
 * nothing, that copies share one counter, and that the full 64-bit range is held without wrapping.
 */
#include "exchange/builder/validation_budget.hpp"

#include <gtest/gtest.h>

namespace vexa_exchange {
namespace {

TEST(ValidationBudget, ChargesOnlyWhatRemains) {
  const ValidationBudget budget(10);
  EXPECT_TRUE(budget.try_charge(4));
  EXPECT_EQ(budget.remaining(), 6u);
  // A charge larger than the rest takes nothing.
  EXPECT_FALSE(budget.try_charge(7));
  EXPECT_EQ(budget.remaining(), 6u);
  EXPECT_TRUE(budget.try_charge(6));
  EXPECT_EQ(budget.remaining(), 0u);
  // A zero charge succeeds even on an empty budget, since current < 0 is never true.
  EXPECT_TRUE(budget.try_charge(0));
  EXPECT_FALSE(budget.try_charge(1));
  EXPECT_EQ(budget.remaining(), 0u);
}

TEST(ValidationBudget, CopiesDrawOnTheSameCounter) {
  const ValidationBudget budget(5);
  const ValidationBudget copy = budget;
  EXPECT_TRUE(copy.try_charge(3));
  EXPECT_EQ(budget.remaining(), 2u);
  // The copy's charge left 2 in the shared counter, so a cost of 3 is refused here.
  EXPECT_FALSE(budget.try_charge(3));
  EXPECT_TRUE(budget.try_charge(2));
  EXPECT_EQ(copy.remaining(), 0u);
}

TEST(ValidationBudget, HoldsTheLargestBudget) {
  const ValidationBudget budget(UINT64_MAX);
  // UINT64_MAX - 1 is covered, leaving exactly 1.
  EXPECT_TRUE(budget.try_charge(UINT64_MAX - 1));
  EXPECT_EQ(budget.remaining(), 1u);
}

} // namespace
} // namespace vexa_exchange
