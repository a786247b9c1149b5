// Relocation of the working problem: every address moved by the same amount,
// and an overflow past 32 bits refused rather than wrapped.
#include "bench/width_path.hpp"

#include <gtest/gtest.h>

namespace replaykit {
namespace {

using vexa_codegen::exchange::ExchangeItemWidth;
using vexa_codegen::exchange::ExchangeScheduleProblem;

ExchangeScheduleProblem problem_with(std::uint32_t source_address, std::uint32_t destination) {
  return {9,
          {{0, {source_address, 64}, {{1, destination}, {2, 128}}, 1, ExchangeItemWidth::Word32}}};
}

TEST(RelocatedProblem, MovesEveryAddressAndKeepsTheRest) {
  auto moved = relocated_problem(problem_with(8, 4294967291u), 4);
  ASSERT_TRUE(moved);
  const ExchangeScheduleProblem expected{
      9, {{0, {12, 68}, {{1, 4294967295u}, {2, 132}}, 1, ExchangeItemWidth::Word32}}};
  EXPECT_EQ(*moved, expected);
}

TEST(RelocatedProblem, AnAddressPastThirtyTwoBitsFails) {
  for (auto problem : {problem_with(4294967292u, 0), problem_with(0, 4294967292u)}) {
    auto moved = relocated_problem(problem, 4);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message, "relocated address overflow");
    EXPECT_TRUE(moved.error().causes.empty());
  }
}

} // namespace
} // namespace replaykit
