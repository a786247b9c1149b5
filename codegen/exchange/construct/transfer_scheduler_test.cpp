#include "codegen/exchange/construct/transfer_scheduler.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/construct/greedy_scheduler.hpp"
#include "codegen/exchange/problem/ready_list.hpp"
#include "codegen/exchange/testing/phase.hpp"
#include "codegen/exchange/testing/transfers.hpp"
#include "workload/workload.hpp"

namespace vexa_codegen::exchange {
namespace {

using Order = std::vector<std::uint32_t>;
using test::pending_transfer;
using test::Phase;

constexpr std::uint16_t tiles = 24;

// The greedy loop with the scheduler kept for inspection.
struct GreedyRun {
  GreedyRun(const Phase &phase, GreedyPriority priority)
      : schedule(MaterializedSchedule::create(phase.problem.tile_count, phase.transfers)),
        state(phase.problem.tile_count), scheduler(phase.problem, priority) {
    while (const auto t = scheduler.select(schedule)) {
      const auto finish =
          schedule.append({phase.topology, phase.problem, phase.receive},
                          {.transfer = *t, .ready = scheduler.ready_cycle(*t)}, state);
      EXPECT_TRUE(finish.has_value()) << *t;
      if (!finish)
        return;
      scheduler.placed(*t, *finish);
    }
  }

  MaterializedSchedule schedule;
  AppendState state;
  TransferScheduler scheduler;
};

TEST(TransferScheduler, DisjointReadyTransfersGoByPressureReceiversItemsAndSource) {
  // Every tile serves one transfer, so a transfer's pressure is its items
  // once per role and no placement changes another's start.
  const Phase phase(
      {
          pending_transfer({.index = 0,
                            .source = 0,
                            .source_addresses = {0x0},
                            .destinations = {{1, 0x0}},
                            .words = 30}), // 30 + 30
          pending_transfer({.index = 1,
                            .source = 2,
                            .source_addresses = {0x0},
                            .destinations = {{3, 0x0}, {4, 0x0}},
                            .words = 20}), // 20 * 3, 2 receivers
          pending_transfer({.index = 2,
                            .source = 5,
                            .source_addresses = {0x0},
                            .destinations = {{6, 0x0}},
                            .words = 40}), // 40 + 40
          pending_transfer({.index = 3,
                            .source = 8,
                            .source_addresses = {0x0},
                            .destinations = {{10, 0x0}, {11, 0x0}},
                            .words = 30,
                            .width = ExchangeItemWidth::Paired64}), // 15 items * 4 roles
          pending_transfer({.index = 4,
                            .source = 12,
                            .source_addresses = {0x0},
                            .destinations = {{13, 0x0}, {14, 0x0}},
                            .words = 20}), // as 1, higher source
          pending_transfer({.index = 5,
                            .source = 15,
                            .source_addresses = {0x0},
                            .destinations = {{16, 0x0}},
                            .words = 30}), // as 0, higher source
      },
      tiles);
  for (const GreedyPriority priority :
       {GreedyPriority::Combined, GreedyPriority::Directional, GreedyPriority::RemainingCombined,
        GreedyPriority::RemainingDirectional}) {
    const GreedyRun run(phase, priority);
    EXPECT_EQ(run.schedule.order, (Order{2, 1, 4, 3, 0, 5})) << static_cast<int>(priority);
  }
}

TEST(TransferScheduler, CombinedPressureFollowsPlacementsOnlyWithAMulticast) {
  std::vector<PendingTransfer> point_only = {
      pending_transfer({.index = 0,
                        .source = 0,
                        .source_addresses = {0x0},
                        .destinations = {{1, 0x0}},
                        .words = 30}),
      pending_transfer({.index = 1,
                        .source = 0,
                        .source_addresses = {0x100},
                        .destinations = {{2, 0x0}},
                        .words = 20}),
      pending_transfer({.index = 2,
                        .source = 3,
                        .source_addresses = {0x0},
                        .destinations = {{1, 0x100}},
                        .words = 10}),
  };
  const Phase points(point_only, tiles);
  const GreedyRun fixed(points, GreedyPriority::Combined);
  EXPECT_FALSE(fixed.scheduler.keeps_pressure_current());
  EXPECT_EQ(fixed.scheduler.pressure()[0], 50u);
  EXPECT_EQ(fixed.scheduler.pressure()[1], 40u);
  EXPECT_TRUE(std::ranges::equal(fixed.scheduler.pressure(), points.problem.tile_work));

  point_only.push_back(pending_transfer({.index = 3,
                                         .source = 4,
                                         .source_addresses = {0x0},
                                         .destinations = {{5, 0x0}, {6, 0x0}},
                                         .words = 5}));
  const Phase with_multicast(point_only, tiles);
  const GreedyRun kept(with_multicast, GreedyPriority::Combined);
  EXPECT_TRUE(kept.scheduler.keeps_pressure_current());
  // Every counter loses exactly the work that was placed on it.
  EXPECT_TRUE(std::ranges::all_of(kept.scheduler.pressure(),
                                  [](std::uint64_t pressure) { return pressure == 0; }));
}

TEST(TransferScheduler, PressureCountsEveryRoleOnItsSide) {
  // Tile 2 only receives (transfer 0) until it sends transfer 1; transfer 2
  // loops back into its own source tile 5 and counts it twice.
  const Phase phase(
      {
          pending_transfer({.index = 0,
                            .source = 1,
                            .source_addresses = {0x0},
                            .destinations = {{2, 0x0}},
                            .words = 10}),
          pending_transfer({.index = 1,
                            .source = 2,
                            .source_addresses = {0x8000},
                            .destinations = {{3, 0x0}},
                            .words = 5}),
          pending_transfer({.index = 2,
                            .source = 5,
                            .source_addresses = {0x0},
                            .destinations = {{5, 0x8000}, {6, 0x0}},
                            .words = 7}),
      },
      tiles);
  const TransferScheduler combined(phase.problem, GreedyPriority::Combined);
  EXPECT_EQ(combined.entry_for(1).pressure, 15u + 5u);
  EXPECT_EQ(combined.entry_for(2).pressure, 14u + 14u + 7u);

  const TransferScheduler directional(phase.problem, GreedyPriority::Directional);
  EXPECT_FALSE(directional.keeps_pressure_current());
  ASSERT_EQ(directional.pressure().size(), 2u * tiles);
  EXPECT_EQ(directional.pressure()[2 * 2], 5u);      // tile 2 sending
  EXPECT_EQ(directional.pressure()[2 * 2 + 1], 10u); // tile 2 receiving
  EXPECT_EQ(directional.entry_for(1).pressure, 5u + 5u);
  EXPECT_EQ(directional.entry_for(2).pressure, 7u + 7u + 7u);
  EXPECT_EQ(directional.entry_for(2).receivers, 2);
}

// The order a full re-evaluation of every ready transfer before each
// selection would give: the lazy refresh's claimed equivalent.
Order fully_reevaluated_order(const Phase &phase, GreedyPriority priority) {
  MaterializedSchedule schedule = MaterializedSchedule::create(tiles, phase.transfers);
  AppendState state(tiles);
  TransferScheduler keys(phase.problem, priority);
  ReadyList dependencies(phase.problem);
  std::vector<std::uint32_t> ready;
  for (std::uint32_t t = 0; t < phase.transfers.size(); ++t)
    if (!dependencies.waits(t))
      ready.push_back(t);
  while (!ready.empty()) {
    const auto best = std::ranges::min_element(ready, [&](std::uint32_t a, std::uint32_t b) {
      ReadyTransfer ka = keys.refresh(keys.entry_for(a), schedule);
      ReadyTransfer kb = keys.refresh(keys.entry_for(b), schedule);
      ka.earliest = std::max(ka.earliest, dependencies.ready_cycle(a));
      kb.earliest = std::max(kb.earliest, dependencies.ready_cycle(b));
      return outranks(ka, kb);
    });
    const std::uint32_t t = *best;
    ready.erase(best);
    const auto finish =
        schedule.append({phase.topology, phase.problem, phase.receive},
                        {.transfer = t, .ready = dependencies.ready_cycle(t)}, state);
    EXPECT_TRUE(finish.has_value());
    dependencies.place(t, *finish, [&](std::uint32_t s) { ready.push_back(s); });
  }
  return schedule.order;
}

// A tile's send-free cycle is assigned by each placement, so it moves back
// when a transfer fills a gap before the tile's last message. Keys refreshed
// before that are pessimistic, and the lazy refresh, which only re-reads the
// top entry, can take a transfer a full re-evaluation would not.
TEST(TransferScheduler, LazyRefreshKeepsPessimisticKeysAfterAGapIsFilled) {
  const Phase phase(
      {
          // 0 writes element 0 of tile 1 for a long time.
          pending_transfer({.index = 0,
                            .source = 0,
                            .source_addresses = {0x0},
                            .destinations = {{1, 0x0}},
                            .words = 1000}),
          // 1 reads element 0 of tile 1 (other bytes, so no dependency) and
          // must wait for that write: tile 1's only message sits late.
          pending_transfer({.index = 1,
                            .source = 1,
                            .source_addresses = {0x2000},
                            .destinations = {{2, 0x0}},
                            .words = 100}),
          // 2 and 3 read other elements of tile 1; 2 fills the gap before 1.
          pending_transfer({.index = 2,
                            .source = 1,
                            .source_addresses = {0x8000},
                            .destinations = {{3, 0x0}},
                            .words = 6}),
          pending_transfer({.index = 3,
                            .source = 1,
                            .source_addresses = {0xC000},
                            .destinations = {{4, 0x0}},
                            .words = 4}),
          // 4 reads what 2 wrote and becomes ready when 2 finishes.
          pending_transfer({.index = 4,
                            .source = 3,
                            .source_addresses = {0x0},
                            .destinations = {{5, 0x0}},
                            .words = 2}),
      },
      tiles);
  const GreedyPriority priority = GreedyPriority::Directional;
  const GreedyRun run(phase, priority);
  EXPECT_EQ(run.schedule.order, (Order{0, 1, 2, 4, 3}));
  EXPECT_EQ(fully_reevaluated_order(phase, priority), (Order{0, 1, 2, 3, 4}));

  // Why they differ: 2 went into the gap before 1, moving tile 1's
  // send-free cycle back below 4's ready cycle, while 3 still carried the
  // start it was refreshed to when 1 was tile 1's last message.
  const auto &placements = run.schedule.placements;
  const std::uint32_t gap_send_end = run.schedule.activities[1].at(2).end;
  EXPECT_LT(placements[2]->start, placements[1]->start);
  EXPECT_LT(gap_send_end, placements[2]->finish);
  EXPECT_EQ(run.scheduler.ready_cycle(4), placements[2]->finish);
  EXPECT_EQ(run.scheduler.full_rebuilds(), 0u);
}

TEST(TransferScheduler, AGroupsNextMemberTakesThePlaceholderStartAndIsRefreshedBeforeUse) {
  // 0 and 1 share their endpoints and wait in one ready group; 2 is alone.
  const Phase phase(
      {
          pending_transfer({.index = 0,
                            .source = 0,
                            .source_addresses = {0x0},
                            .destinations = {{1, 0x0}},
                            .words = 8}),
          pending_transfer({.index = 1,
                            .source = 0,
                            .source_addresses = {0x100},
                            .destinations = {{1, 0x100}},
                            .words = 8}),
          pending_transfer({.index = 2,
                            .source = 2,
                            .source_addresses = {0x0},
                            .destinations = {{3, 0x0}},
                            .words = 1}),
      },
      tiles);
  const GreedyRun run(phase, GreedyPriority::Combined);
  // 1 replaces 0 at the head with 0's start, is found stale there (tile 0
  // now sends until later), and 2 goes first.
  EXPECT_EQ(run.schedule.order, (Order{0, 2, 1}));
  EXPECT_EQ(run.scheduler.stale_tops(), 1u);
}

TEST(TransferScheduler, ARunOfStaleTopsTriggersAFullRebuild) {
  // 199 transfers from tile 0 to distinct tiles: each placement makes every
  // other entry's start stale, and after a few stale tops the head heap is
  // refreshed and rebuilt as a whole.
  std::vector<PendingTransfer> transfers;
  for (std::uint16_t i = 0; i < 199; ++i)
    transfers.push_back(
        pending_transfer({.index = i,
                          .source = 0,
                          .source_addresses = {0x0},
                          .destinations = {{static_cast<std::uint16_t>(i + 1), 0x0}},
                          .words = 1u + i % 7}));
  const Phase phase(std::move(transfers), 200);
  const GreedyRun run(phase, GreedyPriority::Combined);
  EXPECT_EQ(run.schedule.order.size(), 199u);
  EXPECT_GT(run.scheduler.full_rebuilds(), 0u);
}

// The selection steps written out plainly: a heap of stored keys, the lazy
// refresh of its top, and on a long stale run a refresh of every entry and a
// heap made from scratch. The scheduler refreshes only entries whose keys can
// have changed and keeps its heap in order as it goes; both must take the
// same transfers after the same number of stale tops.
struct PlainSelection {
  Order order;
  std::uint64_t stale_tops = 0;
  // Placements that moved some tile's frontier back.
  std::uint64_t backward_placements = 0;
};

PlainSelection plain_selection(const Phase &phase, GreedyPriority priority) {
  const std::uint16_t tile_count = phase.problem.tile_count;
  MaterializedSchedule schedule = MaterializedSchedule::create(tile_count, phase.transfers);
  AppendState state(tile_count);
  // Keys, pressures and ready cycles come from a scheduler that is only
  // told about placements; its own queue is never used.
  TransferScheduler keys(phase.problem, priority);
  const auto order = [](const ReadyTransfer &a, const ReadyTransfer &b) { return outranks(b, a); };
  std::vector<ReadyTransfer> ready;
  std::vector<std::vector<ReadyTransfer>> groups;
  std::vector<std::optional<std::size_t>> group_of(phase.transfers.size());
  std::map<std::vector<std::uint16_t>, std::size_t> group_by_key;
  for (std::uint32_t t = 0; t < phase.transfers.size(); ++t) {
    if (!phase.problem.predecessors[t].empty())
      continue;
    const PendingTransfer &transfer = phase.transfers[t];
    std::vector<std::uint16_t> key{transfer.source, transfer.partner.value_or(0xFFFF)};
    for (const auto &destination : transfer.destinations)
      key.push_back(destination.tile);
    const auto [found, created] = group_by_key.try_emplace(key, groups.size());
    if (created)
      groups.emplace_back();
    group_of[t] = found->second;
    groups[found->second].push_back(keys.entry_for(t));
    std::push_heap(groups[found->second].begin(), groups[found->second].end(), order);
  }
  for (const auto &group : groups)
    ready.push_back(group.front());
  std::make_heap(ready.begin(), ready.end(), order);

  PlainSelection result;
  ReadyList dependencies(phase.problem);
  while (!ready.empty()) {
    std::uint64_t stale = 0;
    for (;;) {
      const ReadyTransfer fresh = keys.refresh(ready.front(), schedule);
      if (fresh == ready.front())
        break;
      ++stale;
      ++result.stale_tops;
      const std::uint64_t n = ready.size();
      if (n >= 128 && 4 * stale * (std::bit_width(n) - 1) >= n) {
        for (ReadyTransfer &entry : ready)
          entry = keys.refresh(entry, schedule);
        std::make_heap(ready.begin(), ready.end(), order);
      } else {
        std::pop_heap(ready.begin(), ready.end(), order);
        ready.back() = fresh;
        std::push_heap(ready.begin(), ready.end(), order);
      }
    }
    const ReadyTransfer selected = ready.front();
    std::pop_heap(ready.begin(), ready.end(), order);
    ready.pop_back();
    if (const auto group = group_of[selected.transfer]) {
      auto &members = groups[*group];
      std::pop_heap(members.begin(), members.end(), order);
      members.pop_back();
      if (!members.empty()) {
        ReadyTransfer promoted = members.front();
        promoted.earliest = selected.earliest;
        ready.push_back(promoted);
        std::push_heap(ready.begin(), ready.end(), order);
      }
    }
    const std::uint32_t t = selected.transfer;
    const std::vector<TileFrontier> before = schedule.tile_frontier;
    const auto finish = schedule.append({phase.topology, phase.problem, phase.receive},
                                        {.transfer = t, .ready = keys.ready_cycle(t)}, state);
    EXPECT_TRUE(finish.has_value());
    if (!finish)
      return result;
    for (std::size_t tile = 0; tile < before.size(); ++tile)
      if (schedule.tile_frontier[tile].send_free < before[tile].send_free ||
          schedule.tile_frontier[tile].receive_free < before[tile].receive_free) {
        ++result.backward_placements;
        break;
      }
    // The key scheduler pushes successors into its own unused queue; only
    // its pressures and ready cycles are read here.
    keys.placed(t, *finish);
    dependencies.place(t, *finish, [&](std::uint32_t successor) {
      ready.push_back(keys.entry_for(successor));
      std::push_heap(ready.begin(), ready.end(), order);
    });
  }
  result.order = schedule.order;
  return result;
}

TEST(TransferScheduler, SelectsExactlyAsThePlainStepsOnGeneratedPhases) {
  for (const snapshot_gen::Family family :
       {snapshot_gen::Family::AllToAll, snapshot_gen::Family::Mixed, snapshot_gen::Family::Chain,
        snapshot_gen::Family::Halo}) {
    const auto generated = snapshot_gen::generate_phase(family, 64, 600, 5);
    ASSERT_TRUE(generated.has_value()) << generated.error();
    const Phase phase(*pending_from_problem(*generated, 64), 64);
    for (const GreedyPriority priority :
         {GreedyPriority::Combined, GreedyPriority::Directional, GreedyPriority::RemainingCombined,
          GreedyPriority::RemainingDirectional}) {
      const GreedyRun run(phase, priority);
      const PlainSelection plain = plain_selection(phase, priority);
      const std::string label = std::string(snapshot_gen::to_string(family)) + " priority " +
                                std::to_string(static_cast<int>(priority));
      EXPECT_EQ(run.schedule.order, plain.order) << label;
      EXPECT_EQ(run.scheduler.stale_tops(), plain.stale_tops) << label;
      if (family == snapshot_gen::Family::AllToAll) {
        EXPECT_GT(run.scheduler.full_rebuilds(), 10u) << label;
      }
    }
  }
}

// Random phases on eight tiles whose transfers share addresses, so that many
// wait for others and later ones fill the gaps that leaves behind: tile
// frontiers move back often, which is where the stored keys, and which of
// them a refresh skips, decide the choices.
Phase gap_filling_phase(std::uint32_t seed) {
  constexpr std::uint16_t tile_count = 8;
  std::mt19937 random(seed);
  const auto pick = [&](std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
  };
  std::vector<PendingTransfer> transfers;
  for (std::uint32_t i = 0; i < 1500; ++i) {
    const auto source = static_cast<std::uint16_t>(pick(0, tile_count - 1));
    const auto destination =
        static_cast<std::uint16_t>((source + pick(1, tile_count - 1)) % tile_count);
    transfers.push_back(pending_transfer({.index = i,
                                          .source = source,
                                          .source_addresses = {64 * pick(0, 400)},
                                          .destinations = {{destination, 64 * pick(0, 400)}},
                                          .words = pick(1, 12)}));
  }
  return Phase(std::move(transfers), tile_count);
}

TEST(TransferScheduler, SelectsExactlyAsThePlainStepsWhereFrontiersMoveBack) {
  std::uint64_t backward_placements = 0;
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    const Phase phase = gap_filling_phase(seed);
    for (const GreedyPriority priority : {GreedyPriority::Combined, GreedyPriority::Directional,
                                          GreedyPriority::RemainingCombined}) {
      const GreedyRun run(phase, priority);
      const PlainSelection plain = plain_selection(phase, priority);
      EXPECT_EQ(run.schedule.order, plain.order) << "seed " << seed;
      EXPECT_EQ(run.scheduler.stale_tops(), plain.stale_tops) << "seed " << seed;
      backward_placements += plain.backward_placements;
    }
  }
  // The fixture does what it is for.
  EXPECT_GT(backward_placements, 1000u);
}

} // namespace
} // namespace vexa_codegen::exchange
