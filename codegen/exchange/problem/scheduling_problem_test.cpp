/*
 * Checks `SchedulingProblem::create` against hand-built phases whose expected edges are traced
 * access by access, and against random phases compared with a brute-force pairwise oracle. The
 * fixed cases cover each hazard kind (read after write, write after read, write after write),
 * byte-exact adjacency, ordering through an intermediate transfer instead of a direct edge,
 * suppression of self-edges and repeats, and per-role tile work. The random case checks that the
 * edges are sorted, mirrored, forward and real conflicts, and that together they order every
 * conflict. A death test covers a tile index outside the phase.
 */
#include "codegen/exchange/problem/scheduling_problem.hpp"

#include <algorithm>
#include <bitset>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/transfers.hpp"

namespace vexa_codegen::exchange {
namespace {

using Indices = std::vector<std::uint32_t>;
using test::pending_transfer;

TEST(SchedulingProblem, ReadsShareAndWritesOrderEveryOverlap) {
  const std::vector<PendingTransfer> transfers = {
      // 0 and 1 read the same bytes of tile 0: no order between them.
      pending_transfer(
          {.source = 0, .source_addresses = {0x100}, .destinations = {{1, 0x500}}, .words = 4}),
      pending_transfer(
          {.source = 0, .source_addresses = {0x100}, .destinations = {{2, 0x500}}, .words = 4}),
      // 2 overwrites one word of what 0 and 1 read (write after read), and
      // one word of what 0 wrote on tile 1 (write after write).
      pending_transfer({.source = 3,
                        .source_addresses = {0x0},
                        .destinations = {{0, 0x10C}, {1, 0x50C}},
                        .words = 1}),
      // 3 reads what 1 wrote on tile 2 (read after write).
      pending_transfer(
          {.source = 2, .source_addresses = {0x504}, .destinations = {{3, 0x0}}, .words = 1}),
      // 4 touches neighbouring bytes only: [0x510, ..) on tile 1 and tile 0
      // right after the reads.
      pending_transfer(
          {.source = 1, .source_addresses = {0x510}, .destinations = {{0, 0x110}}, .words = 2}),
  };
  const auto problem = SchedulingProblem::create(transfers, 4);
  // Transfer 2 gets 0 and 1 through its one-word write at 0x10C on tile 0, and 0 again through
  // 0x50C on tile 1, which is kept once. Transfer 3 gets 1 from its read at 0x504, and also 2,
  // because it writes tile 3 at 0x0 where 2 read its source word. Transfer 4 starts exactly where
  // 0 and 1 end on both tiles, and the exclusive end keeps it free of edges.
  EXPECT_EQ(problem.predecessors, (std::vector<Indices>{{}, {}, {0, 1}, {1, 2}, {}}));
  EXPECT_EQ(problem.successors, (std::vector<Indices>{{2}, {2, 3}, {3}, {}, {}}));
  EXPECT_EQ(problem.tile_count, 4);
  // The problem points at the caller's vector rather than at a copy of it.
  EXPECT_EQ(problem.transfers.data(), transfers.data());
}

TEST(SchedulingProblem, AWriteDependsOnTheLastWriterAndTheReadersSinceIt) {
  const std::vector<PendingTransfer> transfers = {
      pending_transfer({.source = 1,
                        .source_addresses = {0x0},
                        .destinations = {{0, 0x40}},
                        .words = 4}), // 0 writes
      pending_transfer({.source = 0,
                        .source_addresses = {0x40},
                        .destinations = {{1, 0x100}},
                        .words = 4}), // 1 reads
      pending_transfer({.source = 0,
                        .source_addresses = {0x48},
                        .destinations = {{2, 0x100}},
                        .words = 1}), // 2 reads
      pending_transfer({.source = 2,
                        .source_addresses = {0x0},
                        .destinations = {{0, 0x40}},
                        .words = 4}), // 3 writes
      pending_transfer({.source = 0,
                        .source_addresses = {0x40},
                        .destinations = {{3, 0x100}},
                        .words = 4}), // 4 reads
      pending_transfer({.source = 3,
                        .source_addresses = {0x0},
                        .destinations = {{0, 0x3C}, {1, 0x200}},
                        .words = 2}), // 5 writes one word of it
  };
  const auto problem = SchedulingProblem::create(transfers, 4);
  // Transfer 5 overlaps [0x40, 0x44) on tile 0, which transfers 0 to 4 all touch, yet lists only 3
  // and 4: the write by 3 replaced 0 as last writer and cleared readers 1 and 2, so the older
  // conflicts are ordered through 3.
  EXPECT_EQ(problem.predecessors, (std::vector<Indices>{{}, {0}, {0}, {0, 1, 2}, {3}, {3, 4}}));
}

TEST(SchedulingProblem, LoopbackAndRepeatedReadsAddNoSelfEdges) {
  const std::vector<PendingTransfer> transfers = {
      pending_transfer({.source = 0,
                        .source_addresses = {0x0, 0x0, 0x8},
                        .destinations = {{1, 0x0}, {0, 0x8000}},
                        .words = 4}),
      pending_transfer(
          {.source = 1, .source_addresses = {0x0}, .destinations = {{0, 0x8004}}, .words = 1}),
  };
  const auto problem = SchedulingProblem::create(transfers, 2);
  // Transfer 0 reads 0x0 twice and 0x8 once; the repeated visit finds it already the last reader
  // and adds nothing, and its loopback write at 0x8000 lies clear of its reads. Transfer 1 reads
  // what 0 wrote on tile 1 and writes inside 0's loopback span on tile 0, yet the two hazards
  // yield a single edge.
  EXPECT_EQ(problem.predecessors, (std::vector<Indices>{{}, {0}}));
  EXPECT_EQ(problem.successors, (std::vector<Indices>{{1}, {}}));
}

TEST(SchedulingProblem, TileWorkCountsEveryRoleOnce) {
  std::vector<PendingTransfer> transfers = {
      pending_transfer({.source = 0,
                        .source_addresses = {0x0},
                        .destinations = {{1, 0x0}, {0, 0x8000}},
                        .words = 10}),
      pending_transfer(
          {.source = 2, .source_addresses = {0x0}, .destinations = {{0, 0x100}}, .words = 6}),
  };
  transfers[1].width = ExchangeItemWidth::Paired64;
  transfers[1].partner = 3;
  const auto problem = SchedulingProblem::create(transfers, 5);
  // Tile 0 gets 10 as transfer 0's source, 10 again as its loopback destination and 3 as transfer
  // 1's destination, 23 in all. The paired transfer's 6 words count as 3 items, which tile 2
  // (source) and tile 3 (partner) each receive; tile 4 takes part in nothing.
  EXPECT_EQ(problem.tile_work, (std::vector<std::uint64_t>{23, 10, 3, 3, 0}));
}

// On random phases the edges are exactly conflicts (two accesses of one tile
// overlapping by a byte, at least one a write) and, followed transitively,
// order every conflicting pair; every edge runs forward in snapshot order.
TEST(SchedulingProblem, EdgesAreConflictsAndOrderEveryConflict) {
  constexpr std::size_t count = 48;
  // A fixed seed makes every round reproducible.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::vector<PendingTransfer> transfers;
    for (std::size_t i = 0; i < count; ++i) {
      const auto source = static_cast<std::uint16_t>(random() % 3);
      // One or two source spans per transfer, at word offsets 0 to 44, so spans of different
      // transfers overlap often.
      std::vector<std::uint32_t> sources(1 + random() % 2);
      for (auto &address : sources)
        address = static_cast<std::uint32_t>(4 * (random() % 12));
      std::vector<ExchangeScheduleDestination> destinations;
      for (std::uint16_t tile = 0; tile < 3; ++tile)
        if (random() % 2 == 0)
          // A loopback writes far above the reads.
          destinations.push_back({tile, static_cast<std::uint32_t>(4 * (random() % 12) +
                                                                   (tile == source ? 0x8000 : 0))});
      // Every transfer gets at least one destination, at address 0 of the next tile.
      if (destinations.empty())
        destinations.push_back({static_cast<std::uint16_t>((source + 1) % 3), 0});
      transfers.push_back(
          pending_transfer({.source = source,
                            .source_addresses = {sources},
                            .destinations = destinations,
                            .words = static_cast<std::uint32_t>(1 + random() % 4)}));
    }

    struct Span {
      std::uint16_t tile;
      std::uint64_t start, end;
      bool write;
    };
    const auto spans = [&](const PendingTransfer &t) {
      std::vector<Span> out;
      for (auto a : t.source_addresses)
        out.push_back({t.source, a, a + 4ull * t.words, false});
      for (auto d : t.destinations)
        out.push_back({d.tile, d.address, d.address + 4ull * t.words, true});
      return out;
    };
    // Compares every access pair of the two transfers, the quadratic check the sweep avoids, with
    // half-open overlap: spans that only touch do not conflict.
    const auto conflict = [&](std::size_t a, std::size_t b) {
      for (const auto &x : spans(transfers[a]))
        for (const auto &y : spans(transfers[b]))
          if (x.tile == y.tile && (x.write || y.write) && x.start < y.end && y.start < x.end)
            return true;
      return false;
    };

    const auto problem = SchedulingProblem::create(transfers, 3);
    // reach[b] holds every transfer with a path of edges to b.
    std::vector<std::bitset<count>> reach(count);
    std::size_t edges = 0;
    // Visiting `to` in ascending order works because every predecessor is lower (asserted below),
    // so reach[from] is already complete when it is merged.
    for (std::size_t to = 0; to < count; ++to) {
      const auto &predecessors = problem.predecessors[to];
      ASSERT_TRUE(std::ranges::is_sorted(problem.successors[to]));
      // Strictly ascending: `greater_equal` finds any adjacent pair that is out of order or
      // repeated.
      ASSERT_TRUE(std::ranges::adjacent_find(predecessors, std::greater_equal{}) ==
                  predecessors.end());
      for (const auto from : predecessors) {
        ASSERT_LT(from, to);
        // No edge may exist without a real conflict.
        ASSERT_TRUE(conflict(from, to)) << from << " -> " << to;
        ASSERT_TRUE(std::ranges::binary_search(problem.successors[from], to));
        reach[to] |= reach[from];
        reach[to].set(from);
      }
      edges += predecessors.size();
    }
    std::size_t successor_entries = 0;
    for (const auto &successors : problem.successors)
      successor_entries += successors.size();
    // Each predecessor edge was found in its source's successor list, and equal totals then leave
    // no extra successor entries, so the two lists mirror each other exactly.
    ASSERT_EQ(successor_entries, edges);
    // A conflicting pair need not share a direct edge, as transfer 5 of the second test shows, but
    // it must be joined by a path.
    for (std::size_t b = 0; b < count; ++b)
      for (std::size_t a = 0; a < b; ++a)
        EXPECT_FALSE(conflict(a, b) && !reach[b].test(a)) << a << " must precede " << b;
  }
}

TEST(SchedulingProblemDeathTest, ATileOutsideThePhaseIsAnInvariant) {
  const std::vector<PendingTransfer> transfers = {pending_transfer(
      {.source = 0, .source_addresses = {0x0}, .destinations = {{2, 0x0}}, .words = 1})};
  // Tile 2 is outside a two-tile phase; the invariant in the access grouping aborts with this
  // message rather than returning an error.
  EXPECT_DEATH(SchedulingProblem::create(transfers, 2), "transfer tile in range");
}

} // namespace
} // namespace vexa_codegen::exchange
