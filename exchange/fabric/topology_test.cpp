/*
 * Checks the Z410 map against hand-worked ids and as a permutation whose partners differ in bit 1,
 * the fabric timing on worked pairs and over every Z410 pair, partner lookup, and how
 * Topology::create validates and keeps a caller's map.
 */
#include "exchange/fabric/topology.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>

#include "exchange/testing/topology.hpp"

namespace vexa_exchange {
namespace {

// Logical 46 opens strip 1 in half 1 at column 22, giving 22 × 64 + 1 = 1409; logical 92 opens
// group 1 at column 0, giving 4; logical 1471 is column 0, group 15, partner 1, half 1, giving 60
// + 2 + 1 = 63.
TEST(Z410Map, LogicalTilesMapToTheirPhysicalIds) {
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {
      {0, 0},     {1, 2},     {2, 64}, {3, 66}, {44, 1408}, {45, 1410}, {46, 1409}, {47, 1411},
      {48, 1345}, {49, 1347}, {91, 3}, {92, 4}, {93, 6},    {94, 68},   {1470, 61}, {1471, 63},
  };
  const Topology z410 = Topology::z410();
  ASSERT_EQ(z410.tile_count(), 1472u);
  for (const auto &[logical, physical] : cases) {
    EXPECT_EQ(z410.physical(logical), physical) << "logical " << logical;
    EXPECT_EQ(Topology::z410_physical_ids()[logical], physical) << "logical " << logical;
  }
}

// Sorting and comparing with 0..1471 shows each id appears once; logical i and i ^ 1 share strip,
// column and group and differ only in partner.
TEST(Z410Map, IsAPermutationWhosePartnersDifferInBitOne) {
  const auto ids = Topology::z410_physical_ids();
  std::vector<std::uint16_t> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::uint16_t> expected(1472);
  std::iota(expected.begin(), expected.end(), std::uint16_t{0});
  EXPECT_EQ(sorted, expected);
  for (std::uint16_t i = 0; i < 1472; ++i)
    ASSERT_EQ(ids[i] ^ ids[i ^ 1], 2) << "logical " << i;
}

TEST(FabricTiming, WorkedExamples) {
  struct Case {
    std::uint16_t sender, receiver;
    std::int32_t time;
    std::uint8_t direction;
  };
  const Case cases[] = {
      {0, 2, -28, 1},       // logical 0 to 1
      {1409, 1410, -26, 2}, // logical 46 to 45
      {260, 613, -24, 1},   // logical 100 to 900
  };
  for (const auto &c : cases) {
    EXPECT_EQ(time_to_mux(c.sender, c.receiver), c.time) << c.sender << " -> " << c.receiver;
    EXPECT_EQ(direction(c.sender, c.receiver), c.direction) << c.sender << " -> " << c.receiver;
  }
}

// Starting both extremes at 0 works because the true minimum is negative and the maximum positive;
// the loop covers about 2.2 million ordered pairs.
TEST(FabricTiming, Z410LatenciesSpanTheirDocumentedRange) {
  const auto ids = Topology::z410_physical_ids();
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
  for (std::uint16_t s : ids)
    for (std::uint16_t r : ids)
      if (s != r) {
        lowest = std::min(lowest, time_to_mux(s, r));
        highest = std::max(highest, time_to_mux(s, r));
      }
  EXPECT_EQ(lowest, -78);
  EXPECT_EQ(highest, 112);
}

TEST(Topology, PairedLogicalOnZ410IsTheNeighbouringTile) {
  const Topology z410 = Topology::z410();
  for (std::uint16_t i = 0; i < 1472; ++i)
    ASSERT_EQ(z410.paired_logical(i), i ^ 1) << "logical " << i;
  EXPECT_EQ(z410.paired_logical(1472), std::unexpected(ExchangeError::tile(1472)));
}

// Tile 2's partner id is not mapped among these three tiles, and the failure reuses the
// out-of-range message although tile 2 is in range.
TEST(Topology, PairedLogicalFailsWithoutPartner) {
  const Topology three = test::first_tiles(3);
  EXPECT_EQ(three.paired_logical(0), 1);
  EXPECT_EQ(three.paired_logical(1), 0);
  const auto lonely = three.paired_logical(2);
  ASSERT_FALSE(lonely.has_value());
  EXPECT_EQ(lonely.error().to_string(), "logical tile 2 is out of range");
  EXPECT_EQ(three.paired_logical(3), std::unexpected(ExchangeError::tile(3)));
}

// The repeat in {7, 1, 9, 1} is not adjacent in the input but becomes adjacent after sorting by
// physical id.
TEST(Topology, CreateRejectsEmptyAndRepeatedMaps) {
  for (const auto &ids : {std::vector<std::uint16_t>{}, std::vector<std::uint16_t>{5, 5},
                          std::vector<std::uint16_t>{7, 1, 9, 1}}) {
    const auto topology = Topology::create(ids);
    ASSERT_FALSE(topology.has_value());
    EXPECT_EQ(topology.error().to_string(), "invalid multicast receiver set");
  }
}

TEST(Topology, CreateKeepsTheCallersOrder) {
  const auto topology = Topology::create({9, 3, 1});
  ASSERT_TRUE(topology.has_value());
  EXPECT_EQ(topology->tile_count(), 3u);
  EXPECT_EQ(topology->physical(0), 9);
  EXPECT_EQ(topology->physical(2), 1);
  EXPECT_EQ(topology->physical(3), std::unexpected(ExchangeError::tile(3)));
  EXPECT_EQ(topology->paired_logical(2), 1);                                       // 1 ^ 2 = 3
  EXPECT_EQ(topology->paired_logical(0), std::unexpected(ExchangeError::tile(0))); // 11 absent
}

} // namespace
} // namespace vexa_exchange
