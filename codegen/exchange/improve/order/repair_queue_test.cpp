#include "codegen/exchange/improve/order/repair_queue.hpp"

#include <queue>
#include <random>

#include <gtest/gtest.h>

namespace vexa_codegen::exchange::order {
namespace {

// Pushes and pops interleaved at random, with many ties in the leading
// fields so that later fields, the group and the version decide: every pop
// must give what a reference max-heap gives.
TEST(RepairQueue, PopsTheGreatestEntryLikeAReferenceHeap) {
  std::mt19937_64 random(11);
  const auto small = [&](std::uint64_t bound) { return random() % bound; };
  RepairQueue queue;
  std::priority_queue<RepairQueueEntry> reference;
  std::uint64_t version = 0;
  for (int step = 0; step < 20000; ++step) {
    if (reference.empty() || small(3) != 0) {
      const RepairQueueEntry entry{.ready = {.strict_bucket = small(2),
                                             .ready_cycle = static_cast<std::uint32_t>(small(4)),
                                             .bucket = small(2),
                                             .continued_destinations = small(2),
                                             .in_neighborhood = small(2) == 0,
                                             .endpoint_work = small(3),
                                             .position = small(4),
                                             .transfer = static_cast<std::uint32_t>(small(4))},
                                   .group = static_cast<std::uint32_t>(small(3)),
                                   .version = ++version};
      queue.push(entry);
      reference.push(entry);
    } else {
      ASSERT_EQ(queue.pop(), reference.top());
      reference.pop();
    }
    ASSERT_EQ(queue.size(), reference.size());
  }
  while (!reference.empty()) {
    ASSERT_EQ(queue.pop(), reference.top());
    reference.pop();
  }
  EXPECT_TRUE(queue.empty());
}

} // namespace
} // namespace vexa_codegen::exchange::order
