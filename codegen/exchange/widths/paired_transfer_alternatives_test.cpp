// Which transfers have a paired form and what it looks like, on phases of the
// first tiles of the Z410 map (logical tiles 2k and 2k + 1 are partners).
#include "codegen/exchange/widths/paired_transfer_alternatives.hpp"

#include <gtest/gtest.h>

#include "codegen/exchange/testing/transfers.hpp"
#include "exchange/testing/topology.hpp"

namespace vexa_codegen::exchange {
namespace {

using test::snapshot_transfer;
using vexa_exchange::ExchangeError;
using vexa_exchange::Topology;
using vexa_exchange::test::first_tiles;

// Converts snapshot transfers into pending ones for a phase of `tile_count` tiles; a failed
// conversion is reported with its error text, and every test here builds only transfers valid for
// its count.
std::vector<PendingTransfer> pending(std::vector<ExchangeScheduleTransfer> transfers,
                                     std::uint16_t tile_count) {
  auto converted = pending_from_problem({1, std::move(transfers)}, tile_count);
  EXPECT_TRUE(converted) << converted.error().to_string();
  return std::move(*converted);
}

// Tile 0 sends from address 64 to the partner pair 2 and 3 at 128 and 256, all multiples of 8,
// with an even two words, so every check passes; the alternative differs from the transfer only in
// its width and its partner, tile 1, and the destinations keep their order.
TEST(PairedTransferAlternatives, PairsSenderAndReceiverPairs) {
  auto transfers = pending({snapshot_transfer({.source = 0,
                                               .source_addresses = {64},
                                               .destinations = {{2, 128}, {3, 256}},
                                               .words = 2})},
                           6);
  auto alternatives = paired_transfer_alternatives(transfers, first_tiles(6), 6);
  ASSERT_TRUE(alternatives);
  ASSERT_TRUE((*alternatives)[0]);
  PendingTransfer expected = transfers[0];
  expected.width = ExchangeItemWidth::Paired64;
  expected.partner = 1;
  EXPECT_EQ(*(*alternatives)[0], expected);
  // Two 32-bit words make one 64-bit item.
  EXPECT_EQ((*alternatives)[0]->items(), 1u);
}

TEST(PairedTransferAlternatives, PairsKeepTheirOrderAndFollowThePhysicalKey) {
  // (5, 4) and (3, 2): each pair stays as given, pairs sorted by physical id.
  auto transfers = pending({snapshot_transfer({.source = 0,
                                               .source_addresses = {0},
                                               .destinations = {{5, 8}, {4, 16}, {3, 24}, {2, 32}},
                                               .words = 8})},
                           6);
  // Grouping keeps each key's destinations in input order, so 5 stays before 4 and 3 before 2,
  // while the map's ascending keys put the pair of 2 and 3 first.
  auto alternatives = paired_transfer_alternatives(transfers, first_tiles(6), 6);
  ASSERT_TRUE(alternatives);
  ASSERT_TRUE((*alternatives)[0]);
  EXPECT_EQ((*alternatives)[0]->destinations,
            (std::vector<ExchangeScheduleDestination>{{3, 24}, {2, 32}, {5, 8}, {4, 16}}));
}

// Each case is declined at a different check: the already paired width, one word, three words and
// source address 4 fail the width test; destination address 4 fails alignment; a lone tile 4 or
// the split receivers 2 and 5 leave a key with one destination; in the last case width, alignment
// and pairing all hold, so only the fabric's paired multicast of two items can decline it.
TEST(PairedTransferAlternatives, TransfersWithoutAnAlternative) {
  struct Case {
    const char *name;
    ExchangeScheduleTransfer transfer;
  };
  ExchangeScheduleTransfer paired = snapshot_transfer(
      {.source = 0, .source_addresses = {0}, .destinations = {{2, 0}, {3, 0}}, .words = 2});
  paired.width = ExchangeItemWidth::Paired64;
  const Case cases[] = {
      {"already paired", paired},
      {"one word",
       snapshot_transfer(
           {.source = 0, .source_addresses = {0}, .destinations = {{2, 0}, {3, 0}}, .words = 1})},
      {"odd word count",
       snapshot_transfer(
           {.source = 0, .source_addresses = {0}, .destinations = {{2, 0}, {3, 0}}, .words = 3})},
      {"source not 8-byte aligned",
       snapshot_transfer(
           {.source = 0, .source_addresses = {4}, .destinations = {{2, 0}, {3, 0}}, .words = 2})},
      {"destination not 8-byte aligned",
       snapshot_transfer(
           {.source = 0, .source_addresses = {0}, .destinations = {{2, 0}, {3, 4}}, .words = 2})},
      {"odd number of destinations", snapshot_transfer({.source = 0,
                                                        .source_addresses = {0},
                                                        .destinations = {{2, 0}, {3, 0}, {4, 0}},
                                                        .words = 2})},
      {"receivers from different pairs",
       snapshot_transfer(
           {.source = 0, .source_addresses = {0}, .destinations = {{2, 0}, {5, 0}}, .words = 2})},
      {"paired rows the fabric cannot build",
       snapshot_transfer(
           {.source = 0, .source_addresses = {0}, .destinations = {{2, 0}, {3, 0}}, .words = 4})},
  };
  for (const auto &c : cases) {
    auto transfers = pending({c.transfer}, 6);
    auto alternatives = paired_transfer_alternatives(transfers, first_tiles(6), 6);
    // A declined case must still succeed as a whole: an error here would mean a check failed the
    // call instead of leaving the transfer without an alternative.
    ASSERT_TRUE(alternatives) << c.name << ": " << alternatives.error().to_string();
    ASSERT_EQ(alternatives->size(), 1u);
    EXPECT_FALSE((*alternatives)[0]) << c.name;
  }
}

TEST(PairedTransferAlternatives, OtherTransfersOfAnOddPhaseKeepTheirAlternatives) {
  // Tile 2's partner is outside the 3-tile phase; tile 0's is tile 1.
  auto transfers = pending(
      {snapshot_transfer(
           {.source = 2, .source_addresses = {8}, .destinations = {{0, 16}, {1, 16}}, .words = 2}),
       snapshot_transfer(
           {.source = 0, .source_addresses = {8}, .destinations = {{2, 16}}, .words = 2})},
      3);
  // Tile 2's partner lookup fails in the 3-tile topology, but the topology contains tile 2, so the
  // call succeeds rather than failing for the whole phase.
  auto alternatives = paired_transfer_alternatives(transfers, first_tiles(3), 3);
  ASSERT_TRUE(alternatives) << alternatives.error().to_string();
  EXPECT_FALSE((*alternatives)[0]);
  // A lone receiver has no partner among the destinations.
  EXPECT_FALSE((*alternatives)[1]);
}

TEST(PairedTransferAlternatives, PartnerBeyondTheTileCountHasNoAlternative) {
  auto transfers = pending(
      {snapshot_transfer(
          {.source = 2, .source_addresses = {8}, .destinations = {{0, 16}, {1, 16}}, .words = 2})},
      3);
  // In the full map, tile 2's partner, tile 3, is found, but 3 is not below the phase's tile count
  // of 3, so the transfer is declined without an error.
  auto alternatives = paired_transfer_alternatives(transfers, Topology::z410(), 3);
  ASSERT_TRUE(alternatives);
  EXPECT_FALSE((*alternatives)[0]);
}

TEST(PairedTransferAlternatives, TilesOutsideTheTopologyFail) {
  // The transfers are valid for 6 tiles, the topology has only 4.
  const std::pair<ExchangeScheduleTransfer, std::uint16_t> cases[] = {
      {snapshot_transfer(
           {.source = 5, .source_addresses = {0}, .destinations = {{0, 0}, {1, 0}}, .words = 2}),
       5},
      {snapshot_transfer(
           {.source = 0, .source_addresses = {0}, .destinations = {{2, 0}, {4, 0}}, .words = 2}),
       4},
  };
  // Source 5 fails its partner lookup and lies outside the topology, so that lookup's error is
  // returned; source 0 passes every sender check with partner 1 below 6, and destination 4 then
  // fails its physical lookup before any grouping, even though 2 and 4 would not pair anyway.
  for (const auto &[input, tile] : cases) {
    auto transfers = pending({input}, 6);
    auto alternatives = paired_transfer_alternatives(transfers, first_tiles(4), 6);
    ASSERT_FALSE(alternatives);
    ASSERT_EQ(alternatives.error().kind(), ExchangeLoweringError::Kind::Exchange);
    EXPECT_EQ(*alternatives.error().exchange_error(), ExchangeError::tile(tile));
  }
}

} // namespace
} // namespace vexa_codegen::exchange
