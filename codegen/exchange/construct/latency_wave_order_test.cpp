#include "codegen/exchange/construct/latency_wave_order.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/order_checks.hpp"
#include "codegen/exchange/testing/phase.hpp"
#include "codegen/exchange/testing/sample_phases.hpp"
#include "codegen/exchange/testing/transfers.hpp"

namespace vexa_codegen::exchange::order {
namespace {

using test::pending_transfer;
using test::Phase;

std::vector<TransferProfile> profiles_of(const Phase &phase) {
  return profile_transfers(phase.topology, phase.transfers, phase.receive, phase.tile_count)
      .value();
}

// The mean latency of a round, as a fraction compared without division.
struct Mean {
  std::int64_t sum = 0;
  std::int64_t count = 0;
};

Mean mean_latency(std::span<const std::uint32_t> round, std::span<const TransferProfile> profiles) {
  Mean mean;
  for (const std::uint32_t t : round) {
    mean.sum += fabric_latency(profiles[t]);
    ++mean.count;
  }
  return mean;
}

// Generated all-to-all and halo phases: rounds in which each tile sends and
// receives at most once, no more of them than the busiest tile side has
// transfers, played by falling mean latency and each by sender tile; the
// order lists every transfer once and is the same on a second call.
TEST(LatencyWaveOrder, RoundsAreMatchingsPlayedByFallingMeanLatency) {
  for (const auto family : {snapshot_gen::Family::AllToAll, snapshot_gen::Family::Halo})
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
      const std::string label =
          std::string(snapshot_gen::to_string(family)) + " seed " + std::to_string(seed);
      const Phase phase{test::generated_phase(family, 16, 64, seed), 16};
      const std::vector<TransferProfile> profiles = profiles_of(phase);
      const auto rounds = latency_rounds(phase.problem, profiles);
      ASSERT_TRUE(rounds.has_value()) << label;
      std::vector<std::uint32_t> sends(16), receives(16);
      std::uint32_t busiest = 0;
      for (const PendingTransfer &transfer : phase.transfers)
        busiest = std::max(
            {busiest, ++sends[transfer.source], ++receives[transfer.destinations.front().tile]});
      EXPECT_LE(rounds->size(), busiest) << label;
      for (std::size_t r = 0; r < rounds->size(); ++r) {
        const std::vector<std::uint32_t> &round = (*rounds)[r];
        ASSERT_FALSE(round.empty()) << label;
        std::set<std::uint16_t> senders, receivers;
        for (std::size_t i = 0; i < round.size(); ++i) {
          const PendingTransfer &transfer = phase.transfers[round[i]];
          EXPECT_TRUE(senders.insert(transfer.source).second) << label << " round " << r;
          EXPECT_TRUE(receivers.insert(transfer.destinations.front().tile).second)
              << label << " round " << r;
          if (i > 0) {
            EXPECT_LT(phase.transfers[round[i - 1]].source, transfer.source) << label;
          }
        }
        if (r > 0) {
          const Mean before = mean_latency((*rounds)[r - 1], profiles);
          const Mean after = mean_latency(round, profiles);
          EXPECT_GE(before.sum * after.count, after.sum * before.count) << label << " round " << r;
        }
      }
      const auto order = latency_wave_order(phase.problem, profiles);
      ASSERT_TRUE(order.has_value()) << label;
      EXPECT_EQ(test::topological_permutation_fault(phase.problem, *order), "") << label;
      EXPECT_EQ(latency_wave_order(phase.problem, profiles), order) << label;
    }
}

// A one-sender phase is one transfer per round; the three receivers' fabric
// latencies decide the order, the longest first.
TEST(LatencyWaveOrder, OneSenderGoesToItsFarthestReceiverFirst) {
  const Phase phase{
      {pending_transfer(
           {.source = 0, .source_addresses = {0x100}, .destinations = {{1, 0x100}}, .words = 8}),
       pending_transfer(
           {.source = 0, .source_addresses = {0x200}, .destinations = {{127, 0x100}}, .words = 8}),
       pending_transfer(
           {.source = 0, .source_addresses = {0x300}, .destinations = {{64, 0x100}}, .words = 8})},
      128};
  const std::vector<TransferProfile> profiles = profiles_of(phase);
  // Tile 64 lies farthest from tile 0 on the fabric, tile 1 nearest.
  const std::vector<std::uint32_t> expected{2, 1, 0};
  ASSERT_GT(fabric_latency(profiles[2]), fabric_latency(profiles[1]));
  ASSERT_GT(fabric_latency(profiles[1]), fabric_latency(profiles[0]));
  const auto order = latency_wave_order(phase.problem, profiles);
  ASSERT_TRUE(order.has_value());
  EXPECT_EQ(*order, expected);
}

// Multicasts (paired sends among them, which always reach pairs of
// receivers) have no single sender-receiver edge, and dependencies must keep
// their order: the waves do not apply, and scheduling them
// says so.
TEST(LatencyWaveOrder, RefusesPhasesThatAreNotPointToPointWithoutDependencies) {
  struct Case {
    std::string name;
    std::vector<PendingTransfer> transfers;
  };
  const PendingTransfer plain = pending_transfer(
      {.source = 0, .source_addresses = {0x100}, .destinations = {{1, 0x100}}, .words = 8});
  Case cases[] = {
      {"a multicast",
       {plain, pending_transfer({.source = 2,
                                 .source_addresses = {0x100},
                                 .destinations = {{1, 0x400}, {3, 0x400}},
                                 .words = 8})}},
      {"a dependency",
       {plain,
        pending_transfer(
            {.source = 1, .source_addresses = {0x100}, .destinations = {{2, 0x100}}, .words = 8})}},
  };
  for (Case &c : cases) {
    const Phase phase{std::move(c.transfers), 16};
    const auto found = profile_transfers(phase.topology, phase.transfers, phase.receive, 16);
    ASSERT_TRUE(found.has_value()) << c.name << ": " << found.error().to_string();
    const std::vector<TransferProfile> &profiles = *found;
    EXPECT_FALSE(latency_wave_order(phase.problem, profiles).has_value()) << c.name;
    const auto schedule =
        latency_wave_schedule(phase.context(), profiles, IncrementalValidation::On);
    ASSERT_FALSE(schedule.has_value()) << c.name;
    EXPECT_EQ(schedule.error().to_string(), "invalid exchange-schedule snapshot: latency waves "
                                            "need point-to-point transfers without dependencies")
        << c.name;
  }
}

} // namespace
} // namespace vexa_codegen::exchange::order
