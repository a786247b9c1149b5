#include "codegen/exchange/construct/ready_transfer.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/construct/ready_heap.hpp"

namespace vexa_codegen::exchange {
namespace {

// Each entry is taken before the next; every pair differs in one more field
// further down the order.
const std::vector<ReadyTransfer> ranked = {
    // pressure, transfer, earliest, items, receivers, source
    {10, 9, 0, 1, 1, 9},  // earliest start first
    {50, 8, 5, 1, 1, 9},  // then the most pressure
    {40, 7, 5, 1, 3, 9},  // then the most receivers
    {40, 6, 5, 1, 2, 9},  //
    {40, 5, 5, 64, 1, 9}, // then the most items
    {40, 4, 5, 8, 1, 2},  // then the lowest source
    {40, 3, 5, 8, 1, 7},  //
    {40, 1, 5, 8, 1, 8},  // then the lowest index
    {40, 2, 5, 8, 1, 8},  //
};

TEST(ReadyTransfer, OrderIsEarliestPressureReceiversItemsSourceIndex) {
  for (std::size_t i = 0; i < ranked.size(); ++i)
    for (std::size_t j = 0; j < ranked.size(); ++j)
      EXPECT_EQ(outranks(ranked[i], ranked[j]), i < j) << i << " vs " << j;
}

TEST(ReadyHeap, PopsInRankOrderWhateverThePushOrderAndTopReplacements) {
  std::vector<ReadyTransfer> shuffled = ranked;
  std::reverse(shuffled.begin(), shuffled.end());
  std::rotate(shuffled.begin(), shuffled.begin() + 4, shuffled.end());
  std::vector<ReadyTransfer> shapes(10); // transfers 1 .. 9
  for (const ReadyTransfer &entry : ranked)
    shapes[entry.transfer] = entry;
  ReadyHeap heap(shapes);
  for (const ReadyTransfer &entry : shuffled)
    heap.push(entry);
  // Replacing the top with a worse key moves it down to its rank.
  ReadyTransfer demoted = heap.top();
  demoted.earliest = 6;
  heap.replace_top(demoted);
  std::vector<ReadyTransfer> popped;
  while (!heap.empty()) {
    popped.push_back(heap.top());
    heap.pop();
  }
  std::vector<ReadyTransfer> expected(ranked.begin() + 1, ranked.end());
  expected.push_back(demoted);
  EXPECT_EQ(popped, expected);
}

// The heap packs the order fields into integers and ranks the fixed ones
// once; on keys that straddle every packing boundary (pressures at, below
// and beyond the bound and 32 bits, the widest items, receivers and
// sources, ties in all of them), a random mix of the operations the
// scheduler uses must always leave on top the entry a plain scan of the
// held keys picks. With a bound, the first half of the steps stays within
// it and the second goes past it, so the packing widens with entries held.
void check_random_operations(std::optional<std::uint64_t> bound) {
  constexpr std::uint32_t transfers = 300;
  constexpr int steps = 20000;
  constexpr std::uint64_t cap = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t within = bound.value_or(cap - 1);
  const std::vector<std::uint64_t> bounded = {0, 1, within / 2, within - 1, within};
  const std::vector<std::uint64_t> pressures = {
      0,       1,   within - 1, within,  within + 1,
      cap - 1, cap, cap + 1,    cap + 2, std::numeric_limits<std::uint64_t>::max()};
  int step = 0;
  const std::vector<std::uint32_t> starts = {0, 1, 2, std::numeric_limits<std::uint32_t>::max()};
  const std::vector<std::uint32_t> items = {1, 2, 0xFFFF,
                                            std::numeric_limits<std::uint32_t>::max()};
  const std::vector<std::uint16_t> small = {0, 1, 0xFFFF};
  std::mt19937 random(23);
  const auto pick = [&](const auto &values) {
    return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
  };
  std::vector<ReadyTransfer> shapes;
  for (std::uint32_t t = 0; t < transfers; ++t)
    shapes.push_back(
        {.transfer = t, .items = pick(items), .receivers = pick(small), .source = pick(small)});
  const auto random_entry = [&](std::uint32_t transfer) {
    ReadyTransfer entry = shapes[transfer];
    entry.pressure = bound && step < steps / 2 ? pick(bounded) : pick(pressures);
    entry.earliest = pick(starts);
    return entry;
  };

  ReadyHeap heap(shapes);
  if (bound)
    heap.bound_pressures(*bound);
  std::vector<ReadyTransfer> held;
  std::vector<std::uint32_t> free_transfers;
  for (std::uint32_t t = transfers; t-- > 0;)
    free_transfers.push_back(t);
  const auto plain_best = [&] {
    return *std::ranges::min_element(
        held, [](const ReadyTransfer &a, const ReadyTransfer &b) { return outranks(a, b); });
  };
  const auto find_held = [&](std::uint32_t transfer) {
    return std::ranges::find(held, transfer, &ReadyTransfer::transfer);
  };
  for (; step < steps; ++step) {
    if (step == steps / 2) {
      ASSERT_EQ(heap.packing(), bound ? SlotPacking::Compact : SlotPacking::Saturated);
    }
    const int operation = std::uniform_int_distribution<int>(0, 5)(random);
    if (held.empty() || (operation <= 1 && !free_transfers.empty())) {
      held.push_back(random_entry(free_transfers.back()));
      free_transfers.pop_back();
      heap.push(held.back());
    } else if (operation == 2) {
      const ReadyTransfer top = heap.top();
      heap.pop();
      held.erase(find_held(top.transfer));
      free_transfers.push_back(top.transfer);
    } else if (operation == 3) {
      const ReadyTransfer demoted = random_entry(heap.top_transfer());
      *find_held(demoted.transfer) = demoted;
      heap.rekey_top({demoted.earliest, demoted.pressure});
    } else if (operation == 4 && !free_transfers.empty() && random() % 2 == 0) {
      // A group's next member takes the top's place.
      const ReadyTransfer top = heap.top();
      const ReadyTransfer promoted = random_entry(free_transfers.back());
      free_transfers.back() = top.transfer;
      *find_held(top.transfer) = promoted;
      heap.replace_top(promoted);
    } else if (operation == 4) {
      ReadyTransfer &changed = held[random() % held.size()];
      changed = random_entry(changed.transfer);
      heap.rekey(changed.transfer, {changed.earliest, changed.pressure});
    } else {
      for (ReadyTransfer &entry : held)
        entry = random_entry(entry.transfer);
      heap.rekey_all([&](std::uint32_t transfer, const ReadyHeap::Key &) {
        const ReadyTransfer &entry = *find_held(transfer);
        return ReadyHeap::Key{entry.earliest, entry.pressure};
      });
    }
    ASSERT_EQ(heap.size(), held.size());
    if (!held.empty()) {
      ASSERT_EQ(heap.top(), plain_best()) << "step " << step;
    }
  }
  EXPECT_EQ(heap.packing(), SlotPacking::Saturated);
}

// A pressure past the bound, then one past 32 bits, widens the packing with
// entries held; those must be repacked to keep their places.
TEST(ReadyHeap, WideningRepacksTheEntriesHeld) {
  constexpr std::uint64_t past_32_bits = std::uint64_t{1} << 33;
  const std::vector<std::uint64_t> pressures = {0, 50, 100, 10, 99, 101, past_32_bits, 7};
  std::vector<ReadyTransfer> shapes(pressures.size());
  for (std::uint32_t t = 0; t < shapes.size(); ++t)
    shapes[t] = {.transfer = t, .items = 1, .receivers = 1};
  ReadyHeap heap(shapes);
  heap.bound_pressures(100);
  std::vector<SlotPacking> packings;
  for (std::uint32_t t = 0; t < pressures.size(); ++t) {
    heap.push({.pressure = pressures[t], .transfer = t, .earliest = 3, .items = 1, .receivers = 1});
    packings.push_back(heap.packing());
  }
  EXPECT_EQ(packings, (std::vector<SlotPacking>{SlotPacking::Compact, SlotPacking::Compact,
                                                SlotPacking::Compact, SlotPacking::Compact,
                                                SlotPacking::Compact, SlotPacking::Wide,
                                                SlotPacking::Saturated, SlotPacking::Saturated}));
  std::vector<std::uint64_t> popped;
  for (; !heap.empty(); heap.pop())
    popped.push_back(heap.top().pressure);
  EXPECT_EQ(popped, (std::vector<std::uint64_t>{past_32_bits, 101, 100, 99, 50, 10, 7, 0}));
}

TEST(ReadyHeap, TopIsAlwaysThePlainBestUnderRandomOperations) {
  check_random_operations(std::nullopt);
  check_random_operations(1000);
}

} // namespace
} // namespace vexa_codegen::exchange
