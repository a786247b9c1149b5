/*
 * Checks the Hopcroft-Karp matching against a simple augmenting-path count on random offers, and
 * checks that the sender and receiver tables agree with each other. It also checks that a sender
 * with no heads fails to augment and ends unreached.
 */
#include "codegen/exchange/improve/order/ready_matching.hpp"

#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/transfers.hpp"

namespace vexa_codegen::exchange::order {
namespace {

using test::pending_transfer;

constexpr std::uint16_t tile_count = 12;

// The size of a maximum matching by plain augmenting paths from every sender.
std::size_t reference_matching_size(std::span<const PendingTransfer> transfers,
                                    const std::vector<std::vector<std::uint32_t>> &heads) {
  // owner[v] is the sender holding receiver v, or -1 while v is free.
  std::vector<int> owner(tile_count, -1);
  std::size_t size = 0;
  for (std::uint16_t sender = 0; sender < tile_count; ++sender) {
    // Resetting `seen` for each starting sender lets every receiver be tried at most once per
    // search, which bounds the recursion.
    std::vector<bool> seen(tile_count);
    const std::function<bool(std::uint16_t)> augment = [&](std::uint16_t u) {
      for (const std::uint32_t t : heads[u]) {
        const auto v = transfers[t].destinations.front().tile;
        if (seen[v])
          continue;
        seen[v] = true;
        // A taken receiver is won only if its owner can be moved to another receiver, as in Kuhn's
        // algorithm.
        if (owner[v] < 0 || augment(static_cast<std::uint16_t>(owner[v]))) {
          owner[v] = u;
          return true;
        }
      }
      return false;
    };
    // Senders with no heads add 0, so looping over all twelve tiles is harmless.
    size += augment(sender);
  }
  return size;
}

TEST(ReadyMatching, FindsAConsistentMaximumMatchingOnRandomOffers) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    // Senders 0..5 offer transfers to distinct receivers among 6..11.
    std::vector<PendingTransfer> transfers;
    std::vector<std::vector<std::uint32_t>> heads(tile_count);
    std::vector<std::uint16_t> senders;
    for (std::uint16_t sender = 0; sender < 6; ++sender) {
      for (std::uint16_t receiver = 6; receiver < tile_count; ++receiver) {
        // Each sender-receiver pair is kept with probability 1/3, so some senders offer nothing
        // and are left out of `senders`.
        if (random() % 3 != 0)
          continue;
        // The index is read before push_back, so it is the new transfer's position.
        heads[sender].push_back(static_cast<std::uint32_t>(transfers.size()));
        transfers.push_back(pending_transfer({.source = sender,
                                              .source_addresses = {0},
                                              .destinations = {{receiver, 0}},
                                              .words = 1}));
      }
      if (!heads[sender].empty())
        senders.push_back(sender);
    }
    ReadyMatching matching(tile_count);
    maximum_ready_matching(senders, transfers, heads, matching);

    std::size_t size = 0;
    for (std::uint16_t sender = 0; sender < tile_count; ++sender) {
      const auto t = matching.sender_match[sender];
      if (!t)
        continue;
      ++size;
      ASSERT_EQ(transfers[*t].source, sender);
      // A matched transfer must come from its sender, and its destination must point back to that
      // sender.
      ASSERT_EQ(matching.receiver_match[transfers[*t].destinations.front().tile], sender);
    }
    for (std::uint16_t receiver = 0; receiver < tile_count; ++receiver) {
      if (const auto sender = matching.receiver_match[receiver]) {
        ASSERT_TRUE(matching.sender_match[*sender].has_value());
      }
    }
    // Equal size to the reference proves the matching is maximum, not just maximal.
    ASSERT_EQ(size, reference_matching_size(transfers, heads)) << "round " << round;
  }
}

TEST(ReadyMatching, ASenderWithoutHeadsFailsAndIsUnreached) {
  const std::vector<PendingTransfer> transfers;
  const std::vector<std::vector<std::uint32_t>> heads(tile_count);
  ReadyMatching matching(tile_count);
  // Starting at layer 0 shows the failed call itself sets the unreached mark.
  matching.layer[3] = 0;
  EXPECT_FALSE(augment_ready_matching(3, transfers, heads, matching.sender_match,
                                      matching.receiver_match, matching.layer));
  EXPECT_EQ(matching.layer[3], unreached_layer);
}

} // namespace
} // namespace vexa_codegen::exchange::order
