/*
 * Runs endpoint_work_lower_bound over a table of named cases, each a list of transfers, a tile
 * count and the expected bound. The cases cover empty input, sends and receives of one tile
 * counted apart, a paired transfer whose partner shares its source's sends, receives adding up
 * across senders, and a sum too large for 32 bits.
 */
#include "codegen/exchange/bounds/endpoint_lower_bound.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/transfers.hpp"

namespace vexa_codegen::exchange {
namespace {

using test::pending_transfer;

TEST(EndpointWorkLowerBound, IsTheBusiestSendOrReceiveSide) {
  auto paired = pending_transfer({.source = 0,
                                  .source_addresses = {0x100},
                                  .destinations = {{4, 0x100}, {5, 0x100}},
                                  .words = 6});
  // The width is set after construction, so the bound sees the paired item count through items()
  // rather than the word count.
  paired.width = ExchangeItemWidth::Paired64;
  // The partner's items go to tile 1's send counter, next to the items tile 1 sends as a source.
  paired.partner = 1;
  // One such transfer still fits in 32 bits; only two of them on the same source pass that limit
  // in the 64-bit counter.
  auto huge = pending_transfer(
      {.source = 2, .source_addresses = {0}, .destinations = {{3, 0}}, .words = 0xFFFFFFFF});
  struct Case {
    const char *name;
    std::vector<PendingTransfer> transfers;
    std::uint16_t tile_count;
    std::uint32_t bound;
  };
  // In the "receives sum over senders" case, tile 3 receives 2 + 2 + 3 = 7, while no sender sends
  // more than 3. With zero tiles the counters are empty and the loop never runs.
  const std::vector<Case> cases{
      {"no transfers", {}, 7, 0},
      {"no tiles", {}, 0, 0},
      // Sends and receives of one tile are counted apart: tile 1 sends 5 and
      // receives 4 words.
      {"full duplex",
       {pending_transfer(
            {.source = 1, .source_addresses = {0}, .destinations = {{2, 0}}, .words = 5}),
        pending_transfer(
            {.source = 0, .source_addresses = {0}, .destinations = {{1, 0}}, .words = 4})},
       4,
       5},
      // 3 items each on source 0, partner 1 and destinations 4 and 5; the
      // partner's 3 join tile 1's own sends.
      {"paired items on source, partner and destinations",
       {paired,
        pending_transfer(
            {.source = 1, .source_addresses = {0x200}, .destinations = {{6, 0x200}}, .words = 2})},
       8,
       5},
      {"receives sum over senders",
       {pending_transfer(
            {.source = 0, .source_addresses = {0}, .destinations = {{3, 0}}, .words = 2}),
        pending_transfer(
            {.source = 1, .source_addresses = {0}, .destinations = {{3, 0x10}}, .words = 2}),
        pending_transfer(
            {.source = 2, .source_addresses = {0}, .destinations = {{3, 0x20}}, .words = 3})},
       4,
       7},
      // Two sends of 2^32 - 1 items exceed 32 bits on tile 2's counter.
      {"clamped to 32 bits", {huge, huge}, 4, 0xFFFFFFFF},
  };
  // SCOPED_TRACE tags a failure with the case name, and EXPECT_EQ lets the remaining cases still
  // run.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(endpoint_work_lower_bound(c.transfers, c.tile_count), c.bound);
  }
}

} // namespace
} // namespace vexa_codegen::exchange
