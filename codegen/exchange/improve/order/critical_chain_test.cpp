/*
 * Tests integer_sqrt at perfect-square boundaries, critical_marks on short placement lists, and
 * neighborhood_marks on tiny phases. Placements come from placed(), which sets only what
 * critical_marks reads, and expected marks are written as digit strings that marks() turns into
 * vectors.
 */
#include "codegen/exchange/improve/order/critical_chain.hpp"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/improve/order/integer_sqrt.hpp"
#include "codegen/exchange/testing/order_checks.hpp"
#include "codegen/exchange/testing/transfers.hpp"

namespace vexa_codegen::exchange::order {
namespace {

using Marks = std::vector<bool>;
using test::pending_transfer;

// A '1' becomes true and any other character false, so "011" gives {false, true, true}.
Marks marks(std::string_view digits) {
  Marks result;
  for (const char digit : digits)
    result.push_back(digit == '1');
  return result;
}

// The start is fixed at 0 because critical_marks reads only the finish and the binding
// predecessor.
TransferPlacement placed(std::uint32_t finish, std::optional<std::uint32_t> binding) {
  return TransferPlacement{.binding_predecessor = binding, .start = 0, .finish = finish};
}

// Each case sits on a square boundary: n squared minus one floors to n - 1 and n squared gives n,
// up to the top of the 64-bit range, whose root is 2^32 - 1.
TEST(IntegerSqrt, FloorsExactlyAroundPerfectSquares) {
  struct Case {
    std::uint64_t value;
    std::uint64_t root;
  };
  const Case cases[] = {
      {0, 0},
      {1, 1},
      {2, 1},
      {3, 1},
      {4, 2},
      {8, 2},
      {9, 3},
      {65535, 255},
      {65536, 256},
      {4294967295u, 65535},
      {4294967296u, 65536},
      {0xFFFFFFFE00000000u, 0xFFFFFFFEu}, // one below (2^32 - 1)^2
      {0xFFFFFFFE00000001u, 0xFFFFFFFFu}, // (2^32 - 1)^2
      {0xFFFFFFFFFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const Case &c : cases)
    EXPECT_EQ(integer_sqrt(c.value), c.root) << c.value;
}

TEST(CriticalMarks, TheChainStartsAtTheGreatestIndexAmongTheLatestFinishes) {
  // 1 and 2 both finish last; starting at 1 would also mark 0.
  const std::vector<std::optional<TransferPlacement>> placements = {
      placed(10, std::nullopt), placed(20, 0), placed(20, std::nullopt)};
  EXPECT_EQ(critical_marks(3, placements), (Marks{false, false, true}));
}

// Trace: 3 finishes last at 12 and is marked; its predecessor 1 is marked, then 0, whose
// predecessor 1 is already marked, so the walk stops with 2 untouched.
TEST(CriticalMarks, FollowsBindingPredecessorsAndStopsWhereTheChainComesRound) {
  // 3 finishes last; 3 -> 1 -> 0 -> 1 would cycle; 2 is off the chain.
  const std::vector<std::optional<TransferPlacement>> placements = {
      placed(5, 1), placed(9, 0), placed(7, std::nullopt), placed(12, 1)};
  EXPECT_EQ(critical_marks(4, placements), (Marks{true, true, false, true}));
}

TEST(CriticalMarks, NothingWithoutPlacements) {
  // Three empty placements leave no last finisher, so the walk never starts.
  const std::vector<std::optional<TransferPlacement>> placements(3);
  EXPECT_EQ(critical_marks(3, placements), (Marks{false, false, false}));
}

// Nine transfers from tile 0 to tile 1: both tiles' sequences have nine
// entries, so windows reach three places either side.
TEST(NeighborhoodMarks, WindowsOfTheSquareRootOfEachTileSequence) {
  std::vector<PendingTransfer> transfers;
  for (std::uint32_t t = 0; t < 9; ++t)
    transfers.push_back(pending_transfer({.source = 0,
                                          .source_addresses = {0x40 * t},
                                          .destinations = {{1, 0x40 * t}},
                                          .words = 4}));
  // With two tiles, both tile 0 and tile 1 carry all nine transfers, so both give the same
  // windows.
  const auto problem = SchedulingProblem::create(transfers, 2);
  const std::vector<std::uint32_t> ascending = test::index_order(9);
  const std::vector<std::uint32_t> descending = {8, 7, 6, 5, 4, 3, 2, 1, 0};
  struct Case {
    const char *name;
    const std::vector<std::uint32_t> &order;
    std::vector<std::uint32_t> critical;
    const char *expected; // one digit per transfer
  };
  // Critical 4 marks positions 1 to 7; critical 0 is clipped at the start to 0 to 3, and critical
  // 8 at the end to 5 to 8.
  const Case cases[] = {
      {"middle", ascending, {4}, "011111110"},
      {"first", ascending, {0}, "111100000"},
      {"last", ascending, {8}, "000001111"},
      {"overlapping", ascending, {1, 3}, "111111100"},
      // Windows follow incumbent positions, not indices: transfer 1 is placed
      // seventh of nine.
      {"incumbent order", descending, {1}, "111110000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Marks critical(9, false);
    for (const std::uint32_t t : c.critical)
      critical[t] = true;
    EXPECT_EQ(neighborhood_marks(problem, c.order, critical), marks(c.expected));
  }
}

TEST(NeighborhoodMarks, OnlyCriticalTransfersOpenWindows) {
  // Tile 0 carries 0 and 1, tile 2 carries 1 and 2. Critical 0 widens to 1 on
  // tile 0; 1 is only widened, so it opens no window on tile 2.
  const std::vector<PendingTransfer> transfers = {
      pending_transfer(
          {.source = 0, .source_addresses = {0x100}, .destinations = {{1, 0x100}}, .words = 4}),
      pending_transfer(
          {.source = 0, .source_addresses = {0x200}, .destinations = {{2, 0x100}}, .words = 4}),
      pending_transfer(
          {.source = 3, .source_addresses = {0x100}, .destinations = {{2, 0x200}}, .words = 4})};
  const auto problem = SchedulingProblem::create(transfers, 4);
  // Transfer 1 is marked through tile 0's window around 0, but as a non-critical transfer it opens
  // no window on tile 2, so 2 stays unmarked.
  EXPECT_EQ(neighborhood_marks(problem, test::index_order(3), Marks{true, false, false}),
            (Marks{true, true, false}));
}

} // namespace
} // namespace vexa_codegen::exchange::order
