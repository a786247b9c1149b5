// The whole reduction with properties in place of the bench, so that the
// minimal result is known exactly: every pass must take what the property
// does not need and keep what it does, payloads and the tile count must
// stop at the least interesting value, and the result must not depend on
// the number of jobs.
#include "tools/reduce/reducer.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "codegen/exchange/snapshot/snapshot_json.hpp"

namespace replaykit_reduce {
namespace {

using vexa_codegen::exchange::ExchangeItemWidth;
using vexa_codegen::exchange::ExchangeScheduleSnapshot;
using vexa_codegen::exchange::ExchangeScheduleTransfer;

ExchangeScheduleTransfer transfer(std::uint16_t source, std::vector<std::uint32_t> addresses,
                                  const std::vector<std::uint16_t> &tiles, std::uint32_t words,
                                  ExchangeItemWidth width = ExchangeItemWidth::Word32) {
  ExchangeScheduleTransfer made{.source = source,
                                .source_addresses = std::move(addresses),
                                .destinations = {},
                                .words = words,
                                .width = width};
  for (std::uint16_t tile : tiles)
    made.destinations.push_back({.tile = tile, .address = 4096});
  return made;
}

// Three phases of noise on tiles 10-15 and, in phase 2, the two transfers
// the properties below look for: a paired one from tile 4 and one from
// tile 9.
ExchangeScheduleSnapshot noisy_snapshot() {
  ExchangeScheduleSnapshot snapshot{.schema_version = 3, .tile_count = 16, .phases = {}};
  for (std::uint32_t phase = 1; phase <= 3; ++phase) {
    auto &problem = snapshot.phases.emplace_back();
    problem.phase = phase;
    for (std::uint16_t i = 0; i < 12; ++i) {
      const auto source = static_cast<std::uint16_t>(10 + (i + phase) % 6);
      problem.transfers.push_back(
          transfer(source, {0, 256}, {static_cast<std::uint16_t>(10 + i % 5)}, 8 + i));
      if (phase == 2 && i == 3)
        problem.transfers.push_back(
            transfer(4, {0, 64, 128, 192}, {3, 6, 8, 11}, 40, ExchangeItemWidth::Paired64));
      if (phase == 2 && i == 8)
        problem.transfers.push_back(transfer(9, {0}, {12, 13}, 20));
    }
  }
  return snapshot;
}

const ExchangeScheduleTransfer *find_source(const ExchangeScheduleSnapshot &snapshot,
                                            std::uint16_t source) {
  for (const auto &problem : snapshot.phases)
    for (const auto &t : problem.transfers)
      if (t.source == source)
        return &t;
  return nullptr;
}

// The transfer from tile 4 still sends to tile 6 from a later address 128,
// at least 7 words; the one from tile 9 is there; and at least 12 tiles.
bool needs_both(const ExchangeScheduleSnapshot &snapshot) {
  const ExchangeScheduleTransfer *paired = find_source(snapshot, 4);
  if (paired == nullptr || find_source(snapshot, 9) == nullptr || snapshot.tile_count < 12)
    return false;
  const auto &addresses = paired->source_addresses;
  const bool to_six = std::any_of(paired->destinations.begin(), paired->destinations.end(),
                                  [](const auto &d) { return d.tile == 6; });
  return to_six && std::find(addresses.begin() + 1, addresses.end(), 128) != addresses.end() &&
         paired->words >= 7;
}

CandidateTest property(std::function<bool(const ExchangeScheduleSnapshot &)> holds) {
  return [holds](const ExchangeScheduleSnapshot &candidate, std::size_t) {
    return std::expected<bool, replaykit::ContextError>(holds(candidate));
  };
}

TEST(Reducer, KeepsExactlyWhatThePropertyNeeds) {
  OrderedJudge judge(property(needs_both), 1);
  auto reduced = reduce(noisy_snapshot(), judge);
  ASSERT_TRUE(reduced.has_value());
  // The paired payload stops at 8 words, the least even count of at least
  // 7; the tile count at 12, above the 10 the transfers name.
  EXPECT_EQ(
      vexa_codegen::exchange::snapshot_to_json(reduced->snapshot),
      R"({"schema_version":3,"tile_count":12,"phases":[{"phase":2,"transfers":[)"
      R"({"source":4,"source_addresses":[0,128],"destinations":[{"tile":6,"address":4096}],)"
      R"("words":8,"width":"Paired64"},)"
      R"({"source":9,"source_addresses":[0],"destinations":[],"words":1,"width":"Word32"}]}]})");
  EXPECT_EQ(reduced->checked.phases, 1u);
  EXPECT_EQ(reduced->checked.transfers, 2u);
  EXPECT_EQ(reduced->checked.destinations, 1u);
  EXPECT_EQ(reduced->checked.later_source_addresses, 1u);
}

TEST(Reducer, TheResultAndTheTestCountDoNotDependOnTheJobs) {
  // Not monotone: whether a candidate holds depends on the parity of its
  // transfer count, so the search's path matters to the result.
  const auto odd_and_paired = [](const ExchangeScheduleSnapshot &snapshot) {
    std::size_t transfers = 0;
    for (const auto &problem : snapshot.phases)
      transfers += problem.transfers.size();
    return transfers % 2 == 1 && find_source(snapshot, 4) != nullptr;
  };
  std::string first;
  std::size_t first_tests = 0;
  for (std::size_t jobs : {1, 2, 4}) {
    OrderedJudge judge(property(odd_and_paired), jobs);
    auto reduced = reduce(noisy_snapshot(), judge);
    ASSERT_TRUE(reduced.has_value());
    const std::string json = vexa_codegen::exchange::snapshot_to_json(reduced->snapshot);
    if (jobs == 1) {
      first = json;
      first_tests = judge.tests();
      continue;
    }
    EXPECT_EQ(json, first) << jobs;
    EXPECT_EQ(judge.tests(), first_tests) << jobs;
  }
}

TEST(Reducer, AFailingTestEndsTheReduction) {
  OrderedJudge judge(
      [](const ExchangeScheduleSnapshot &,
         std::size_t) -> std::expected<bool, replaykit::ContextError> {
        return std::unexpected(replaykit::plain_error("script vanished"));
      },
      2);
  auto reduced = reduce(noisy_snapshot(), judge);
  ASSERT_FALSE(reduced.has_value());
  EXPECT_EQ(reduced.error().message, "script vanished");
}

} // namespace
} // namespace replaykit_reduce
