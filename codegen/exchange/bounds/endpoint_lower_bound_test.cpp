#include "codegen/exchange/bounds/endpoint_lower_bound.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/simulated_incumbent.hpp"

namespace vexa_codegen::exchange {
namespace {

using order::testing::word_transfer;

TEST(EndpointWorkLowerBound, IsTheBusiestSendOrReceiveSide) {
  auto paired = word_transfer(0, 0x100, {{4, 0x100}, {5, 0x100}}, 6);
  paired.width = ExchangeItemWidth::Paired64;
  paired.partner = 1;
  auto huge = word_transfer(2, 0, {{3, 0}}, 0xFFFFFFFF);
  struct Case {
    const char *name;
    std::vector<PendingTransfer> transfers;
    std::uint16_t tile_count;
    std::uint32_t bound;
  };
  const std::vector<Case> cases{
      {"no transfers", {}, 7, 0},
      {"no tiles", {}, 0, 0},
      // Sends and receives of one tile are counted apart: tile 1 sends 5 and
      // receives 4 words.
      {"full duplex", {word_transfer(1, 0, {{2, 0}}, 5), word_transfer(0, 0, {{1, 0}}, 4)}, 4, 5},
      // 3 items each on source 0, partner 1 and destinations 4 and 5; the
      // partner's 3 join tile 1's own sends.
      {"paired items on source, partner and destinations",
       {paired, word_transfer(1, 0x200, {{6, 0x200}}, 2)},
       8,
       5},
      {"receives sum over senders",
       {word_transfer(0, 0, {{3, 0}}, 2), word_transfer(1, 0, {{3, 0x10}}, 2),
        word_transfer(2, 0, {{3, 0x20}}, 3)},
       4,
       7},
      // Two sends of 2^32 - 1 items exceed 32 bits on tile 2's counter.
      {"clamped to 32 bits", {huge, huge}, 4, 0xFFFFFFFF},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(endpoint_work_lower_bound(c.transfers, c.tile_count), c.bound);
  }
}

} // namespace
} // namespace vexa_codegen::exchange
