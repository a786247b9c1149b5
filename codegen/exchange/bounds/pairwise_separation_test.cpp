#include "codegen/exchange/bounds/pairwise_separation.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexa_codegen::exchange {
namespace {

using hazards::ExchangeMemoryElement;

constexpr ExchangeMemoryElement low{.region = 0, .element = 0};
constexpr ExchangeMemoryElement high{.region = 1, .element = 0};

SeparationProfile sender(std::uint16_t source, std::int64_t items,
                         std::vector<ReceiveSide> receives = {}) {
  return {.head = 0,
          .items = items,
          .rest = items,
          .read_hold = items + 2,
          .source = source,
          .source_elements = {low},
          .receives = std::move(receives)};
}

ReceiveSide receive(std::uint16_t tile, std::int64_t latency, std::int64_t window_end,
                    ExchangeMemoryElement element = high) {
  return {.tile = tile, .latency = latency, .window_end = window_end, .elements = {element}};
}

TEST(LeastSeparation, CountsEachRelationInEachOrder) {
  struct Case {
    const char *name;
    SeparationProfile a;
    SeparationProfile b;
    PairSeparation first_item;
    std::optional<PairSeparation> placement;
  };
  const std::vector<Case> cases{
      {"no common tile",
       sender(0, 10, {receive(1, 5, 20)}),
       sender(2, 4, {receive(3, 5, 20)}),
       {.a_then_b = 0, .b_then_a = 0},
       std::nullopt},
      // The later send starts after the earlier one's items; placement does
      // not order sends.
      {"one sender", sender(0, 10), sender(0, 4), {.a_then_b = 10, .b_then_a = 4}, std::nullopt},
      // Latency leads on tiles 5 and 6: a over b -5 and 20, b over a 5 and
      // -20; tile 7 is b's alone.
      {"shared receivers",
       sender(1, 10, {receive(5, 20, 40), receive(6, 30, 50)}),
       sender(2, 4, {receive(5, 25, 40), receive(6, 10, 30), receive(7, 0, 10)}),
       {.a_then_b = 30, .b_then_a = 9},
       PairSeparation{.a_then_b = 30, .b_then_a = 9}},
      // b reaches tile 5 ten cycles after a: by placement a may lead b's
      // first item by up to 8 cycles, so by first item neither order is
      // ruled out and neither separation is positive.
      {"a negative step by placement",
       sender(1, 2, {receive(5, 0, 10)}),
       sender(2, 3, {receive(5, 10, 20)}),
       {.a_then_b = 0, .b_then_a = 0},
       PairSeparation{.a_then_b = -8, .b_then_a = 13}},
      // a reads element `low` of tile 3 for 12 cycles, b writes it from 5 to
      // 60 cycles after its first item: read first, b starts 12 - 5 after a;
      // write first, a starts 60 after b.
      {"a send against a receive on its tile",
       sender(3, 10),
       sender(0, 4, {receive(3, 5, 60, low)}),
       {.a_then_b = 7, .b_then_a = 60},
       std::nullopt},
      {"the same roles the other way round",
       sender(0, 4, {receive(3, 5, 60, low)}),
       sender(3, 10),
       {.a_then_b = 60, .b_then_a = 7},
       std::nullopt},
      {"a receive into another element",
       sender(3, 10),
       sender(0, 4, {receive(3, 5, 60, high)}),
       {.a_then_b = 0, .b_then_a = 0},
       std::nullopt},
      // The same sender gives 10 and 4; the hazard adds b -> a 60.
      {"the strongest relation wins",
       sender(3, 10),
       sender(3, 4, {receive(3, 5, 60, low)}),
       {.a_then_b = 10, .b_then_a = 60},
       std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(least_separation(MemberOrder::FirstSentItem, c.a, c.b), c.first_item);
    EXPECT_EQ(least_separation(MemberOrder::Placement, c.a, c.b), c.placement);
  }
}

} // namespace
} // namespace vexa_codegen::exchange
