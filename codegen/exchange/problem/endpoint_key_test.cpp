#include "codegen/exchange/problem/endpoint_key.hpp"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace vexa_codegen::exchange {
namespace {

// Few tiles and short lists, so that equal keys, shared prefixes and
// partners present on one side only all occur often.
PendingTransfer random_endpoints(std::mt19937 &random) {
  const auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound)(random); };
  PendingTransfer transfer;
  transfer.source = static_cast<std::uint16_t>(pick(2));
  if (pick(1) == 1)
    transfer.partner = static_cast<std::uint16_t>(pick(2));
  for (int d = pick(3); d-- > 0;)
    transfer.destinations.push_back({.tile = static_cast<std::uint16_t>(pick(2)), .address = 0});
  return transfer;
}

TEST(EndpointKey, ListedOrderAgreesWithTheKeysItDoesNotBuild) {
  std::mt19937 random(41);
  for (int pair = 0; pair < 5000; ++pair) {
    const PendingTransfer a = random_endpoints(random);
    const PendingTransfer b = random_endpoints(random);
    EXPECT_EQ(listed_endpoint_order(a, b), endpoint_key(a, DestinationOrder::AsListed) <=>
                                               endpoint_key(b, DestinationOrder::AsListed))
        << "pair " << pair;
  }
}

} // namespace
} // namespace vexa_codegen::exchange
