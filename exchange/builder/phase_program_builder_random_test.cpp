// Randomized placements through the phase program builder. After every
// change, each touched tile's incremental encoding (resumed from the tile's
// earlier encoding) must equal an encoding of the same tile from nothing, and
// every program a finished phase yields must decode and pass the program
// check. The transfers mix point-to-point, multicast (sometimes back to the
// sender) and 64-bit paired multicast with a reserved partner, on few tiles
// with small lengths and low minimum offsets, so receives run back to back,
// pointers and formats continue, and controls land inside messages.
#include "exchange/builder/phase_program_builder.hpp"

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "exchange/builder/placement_rules.hpp"
#include "exchange/builder/tile_program_check.hpp"
#include "exchange/diagnostic/diagnostic.hpp"
#include "exchange/testing/builder_transfers.hpp"
#include "exchange/testing/topology.hpp"

namespace vexa_exchange {
namespace {

constexpr std::uint16_t tile_count = 12;

using RandomTransfer = test::PlannedTransfer;

class TransferSource {
public:
  explicit TransferSource(std::uint32_t seed)
      : rng_(seed), topology_(test::first_tiles(tile_count)) {}

  // A transfer from a random sender, or nothing when the topology rejects
  // the drawn endpoints or length.
  std::optional<RandomTransfer> next(const PhaseProgramBuilder &builder) {
    const std::uint32_t kind = draw(10);
    const auto sender = static_cast<std::uint16_t>(draw(tile_count));
    const std::uint32_t length = draw(8) == 0 ? 60 + draw(200) : 1 + draw(40);
    if (kind < 3)
      return point_to_point(sender, length);
    return multicast(builder, sender, length, /*paired=*/kind >= 7);
  }

  std::uint32_t draw(std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(rng_);
  }

private:
  std::optional<RandomTransfer> point_to_point(std::uint16_t sender, std::uint32_t length) {
    const auto receiver =
        static_cast<std::uint16_t>((sender + 1 + draw(tile_count - 1)) % tile_count);
    if (!topology_.point_to_point(sender, receiver, length))
      return std::nullopt;
    return RandomTransfer{sender,
                          {},
                          {receiver},
                          length,
                          test::point_to_point_plan(topology_, sender, receiver, length)};
  }

  std::vector<std::uint16_t> receivers_for(std::uint16_t sender, bool paired) {
    std::vector<std::uint16_t> tiles(tile_count);
    for (std::uint16_t t = 0; t < tile_count; ++t)
      tiles[t] = t;
    std::shuffle(tiles.begin(), tiles.end(), rng_);
    std::vector<std::uint16_t> receivers;
    const std::uint32_t wanted = 1 + draw(3);
    for (std::uint16_t t : tiles) {
      if (receivers.size() >= (paired ? 2 * wanted : wanted))
        break;
      // The sender receives its own data only now and then.
      if (t == sender && draw(3) != 0)
        continue;
      if (!paired) {
        receivers.push_back(t);
      } else if (std::ranges::find(receivers, t) == receivers.end()) {
        receivers.push_back(t);
        receivers.push_back(static_cast<std::uint16_t>(t ^ 1));
      }
    }
    if (!paired && receivers.size() == 1 && receivers[0] == sender)
      receivers.push_back(static_cast<std::uint16_t>(sender ^ 1));
    return receivers;
  }

  // Ordinary receives often continue the tile's previous receive's data.
  std::uint32_t address_for(const PhaseProgramBuilder &builder, std::uint16_t tile, bool paired) {
    const auto &last = builder.tiles()[tile].last_receive();
    if (!paired && last && !last->paired && last->has_next_address &&
        last->next_address <= 0xFFFFC && draw(2) == 0)
      return last->next_address;
    return 8 * draw(0x4000);
  }

  std::optional<RandomTransfer> multicast(const PhaseProgramBuilder &builder, std::uint16_t sender,
                                          std::uint32_t length, bool paired) {
    std::vector<std::uint16_t> receivers = receivers_for(sender, paired);
    const auto exchange = paired ? topology_.paired_multicast(sender, receivers, length)
                                 : topology_.multicast(sender, receivers, length, 0);
    if (!exchange)
      return std::nullopt;
    std::vector<std::uint32_t> addresses;
    for (std::uint16_t receiver : receivers)
      addresses.push_back(address_for(builder, receiver, paired));
    std::vector<std::uint16_t> reserved;
    if (paired)
      reserved.push_back(*topology_.paired_logical(sender));
    MulticastPlan plan =
        test::multicast_plan(topology_, sender, receivers, length, addresses, paired);
    return RandomTransfer{sender, std::move(reserved), std::move(receivers), length,
                          std::move(plan)};
  }

  std::mt19937 rng_;
  Topology topology_;
};

std::vector<std::uint16_t> touched_tiles(const RandomTransfer &transfer) {
  std::vector<std::uint16_t> tiles = transfer.receivers;
  tiles.push_back(transfer.sender);
  tiles.insert(tiles.end(), transfer.reserved.begin(), transfer.reserved.end());
  std::ranges::sort(tiles);
  tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
  return tiles;
}

// The tile's encoding (resumed from its base when it has one) against an
// encoding of the same messages, events and horizon from nothing.
void expect_incremental_matches_scratch(const TileProgramSchedule &tile, std::uint16_t index) {
  const auto incremental = tile.encoded();
  const auto scratch = encoding::build_scheduled_program(tile.senders(), tile.receives(),
                                                         tile.horizon(), std::nullopt);
  ASSERT_EQ(incremental.has_value(), scratch.has_value()) << "tile " << index;
  if (!scratch) {
    EXPECT_EQ(incremental.error(), scratch.error()) << "tile " << index;
    return;
  }
  ASSERT_EQ((*incremental)->words, scratch->words) << "tile " << index;
  ASSERT_EQ((*incremental)->checkpoints, scratch->checkpoints) << "tile " << index;
}

void expect_ordered(const TileProgramSchedule &tile) {
  const auto &senders = tile.senders();
  for (std::size_t i = 1; i < senders.len(); ++i)
    ASSERT_LE(senders[i - 1].end, senders[i].start);
  const auto &receives = tile.receives();
  for (std::size_t i = 1; i < receives.len(); ++i)
    ASSERT_LE(receives[i - 1].time, receives[i].time);
}

void expect_finished_programs_check(const PhaseProgramBuilder &builder,
                                    const FinishedPhase &finished) {
  for (std::uint16_t tile = 0; tile < tile_count; ++tile) {
    const TileProgramSchedule &schedule = builder.tiles()[tile];
    ASSERT_EQ(finished.programs[tile].has_value(), schedule.horizon() > 0);
    if (!finished.programs[tile])
      continue;
    const auto &words = *finished.programs[tile];
    const auto decoded = diagnostic::diagnose_plan_program(words, std::nullopt);
    ASSERT_TRUE(decoded.has_value()) << "tile " << tile;
    EXPECT_EQ(decoded->cycles, schedule.horizon());
    EXPECT_TRUE(diagnostic::validate_tile_program(tile, schedule, words).has_value())
        << "tile " << tile;
  }
}

struct RunStatistics {
  std::uint32_t placements = 0;
  std::uint32_t alignment_skips = 0;
  std::map<std::string, std::uint32_t> refused;
};

// Places `attempts` random transfers with the full search, comparing every
// touched tile after each placement.
RunStatistics place_proven(std::uint32_t seed, std::uint32_t attempts) {
  TransferSource source(seed);
  auto builder = PhaseProgramBuilder::create(tile_count);
  RunStatistics stats;
  for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
    auto transfer = source.next(builder);
    if (!transfer)
      continue;
    const std::uint32_t min_offset =
        source.draw(4) == 0 ? source.draw(builder.event_cycles() + 1) : 0;
    const auto deferred = builder.earliest_transfer_offset_deferred(transfer->routed(), min_offset);
    const auto offset = builder.earliest_transfer_offset(transfer->routed(), min_offset);
    if (!offset) {
      ++stats.refused[offset.error().debug()];
      continue;
    }
    EXPECT_TRUE(deferred.has_value());
    EXPECT_LE(*deferred, *offset);
    if (*deferred < *offset) {
      // The proof skipped the first rule-abiding offset: only alignment may
      // have failed there.
      ++stats.alignment_skips;
      const auto first =
          prepare_transfer_at(builder.tiles(), transfer->sender, transfer->receivers,
                              transfer->plan, *deferred, transfer->length, EncodingCheck::Encode);
      EXPECT_EQ(first.error(), ExchangeError::instruction_alignment());
    }
    const auto timing = builder.append_transfer_at(transfer->routed(), *offset);
    EXPECT_TRUE(timing.has_value()) << timing.error().debug();
    ++stats.placements;
    for (const std::uint16_t tile : touched_tiles(*transfer)) {
      expect_ordered(builder.tiles()[tile]);
      expect_incremental_matches_scratch(builder.tiles()[tile], tile);
    }
    if (::testing::Test::HasFatalFailure())
      return stats;
  }
  const auto finished = builder.finish();
  EXPECT_TRUE(finished.has_value()) << finished.error().debug();
  if (finished)
    expect_finished_programs_check(builder, *finished);
  return stats;
}

std::string describe(const RunStatistics &stats) {
  std::string text = "placements " + std::to_string(stats.placements) + ", alignment skips " +
                     std::to_string(stats.alignment_skips);
  for (const auto &[error, count] : stats.refused)
    text += ", " + error + " x" + std::to_string(count);
  return text;
}

TEST(PhaseProgramBuilderRandom, ProvenPlacementsEncodeIncrementallyAsFromScratch) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    const RunStatistics stats = place_proven(seed, 1200);
    SCOPED_TRACE(describe(stats));
    ASSERT_FALSE(HasFatalFailure()) << "seed " << seed;
    EXPECT_GE(stats.placements, 1000u) << "seed " << seed;
    RecordProperty("seed" + std::to_string(seed), describe(stats));
  }
}

// Deferred placements with encodings compared only every few placements:
// the tiles' bases are then several changes old, with the changes spread
// over their histories.
TEST(PhaseProgramBuilderRandom, EncodingsResumeAcrossSeveralChanges) {
  TransferSource source(7);
  auto builder = PhaseProgramBuilder::create(tile_count);
  std::uint32_t placements = 0;
  for (std::uint32_t attempt = 0; attempt < 1500; ++attempt) {
    auto transfer = source.next(builder);
    if (!transfer)
      continue;
    const auto offset = builder.earliest_transfer_offset_deferred(
        transfer->routed(), source.draw(3) == 0 ? source.draw(builder.event_cycles() + 1) : 0);
    ASSERT_TRUE(offset.has_value()) << offset.error().debug();
    ASSERT_TRUE(builder.append_transfer_at(transfer->routed(), *offset));
    ++placements;
    if (source.draw(5) != 0)
      continue;
    for (std::uint16_t tile = 0; tile < tile_count; ++tile)
      if (source.draw(2) == 0)
        expect_incremental_matches_scratch(builder.tiles()[tile], tile);
    ASSERT_FALSE(HasFatalFailure());
  }
  EXPECT_GE(placements, 1000u);
}

} // namespace
} // namespace vexa_exchange
