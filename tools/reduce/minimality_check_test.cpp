// The final check tries every single removal the passes make and reports
// the first one that stays interesting, or how many it tried.
#include "tools/reduce/minimality_check.hpp"

#include <gtest/gtest.h>

#include "codegen/exchange/snapshot/snapshot_json.hpp"

namespace replaykit_reduce {
namespace {

using vexa_codegen::exchange::ExchangeScheduleSnapshot;

ExchangeScheduleSnapshot parsed(const std::string &json) {
  auto snapshot = vexa_codegen::exchange::parse_snapshot(json);
  EXPECT_TRUE(snapshot.has_value()) << json;
  return snapshot.value_or(ExchangeScheduleSnapshot{});
}

// Two transfers from tile 0, then one from tile 3 with a later address.
const std::string two_from_zero =
    R"({"schema_version":3,"tile_count":8,"phases":[{"phase":1,"transfers":[)"
    R"({"source":0,"source_addresses":[0],"destinations":[{"tile":1,"address":0}],"words":1,"width":"Word32"},)"
    R"({"source":0,"source_addresses":[64],"destinations":[{"tile":2,"address":0}],"words":1,"width":"Word32"},)"
    R"({"source":3,"source_addresses":[0,64],"destinations":[{"tile":4,"address":0},{"tile":5,"address":0}],"words":1,"width":"Word32"}]}]})";

bool has_source(const ExchangeScheduleSnapshot &snapshot, std::uint16_t source) {
  for (const auto &problem : snapshot.phases)
    for (const auto &transfer : problem.transfers)
      if (transfer.source == source)
        return true;
  return false;
}

CandidateTest sources_zero_and_three() {
  return [](const ExchangeScheduleSnapshot &candidate, std::size_t) {
    return std::expected<bool, replaykit::ContextError>(has_source(candidate, 0) &&
                                                        has_source(candidate, 3));
  };
}

TEST(MinimalityCheck, FindsTheFirstRemovalThatStaysInteresting) {
  OrderedJudge judge(sources_zero_and_three(), 2);
  auto verdict = check_one_minimal(parsed(two_from_zero), judge);
  ASSERT_TRUE(verdict.has_value());
  ASSERT_TRUE(verdict->interesting_removal.has_value());
  // Dropping the phase fails; dropping the first transfer does not.
  const auto &kept = verdict->interesting_removal->phases.at(0).transfers;
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].source_addresses.front(), 64u);
  EXPECT_EQ(judge.tests(), 2u);
}

TEST(MinimalityCheck, CountsEverySingleRemovalOfAOneMinimalSnapshot) {
  // Without the first transfer every transfer is needed, but destinations
  // and the later address are not: the property names only sources.
  auto snapshot = parsed(two_from_zero);
  snapshot.phases[0].transfers.erase(snapshot.phases[0].transfers.begin());
  OrderedJudge judge(sources_zero_and_three(), 1);
  auto verdict = check_one_minimal(snapshot, judge);
  ASSERT_TRUE(verdict.has_value());
  ASSERT_TRUE(verdict->interesting_removal.has_value());
  EXPECT_EQ(verdict->tried.destinations, 3u);
  EXPECT_EQ(verdict->interesting_removal->phases[0].transfers[0].destinations.size(), 0u);

  const std::string minimal =
      R"({"schema_version":3,"tile_count":8,"phases":[{"phase":1,"transfers":[)"
      R"({"source":0,"source_addresses":[64],"destinations":[],"words":1,"width":"Word32"},)"
      R"({"source":3,"source_addresses":[0],"destinations":[],"words":1,"width":"Word32"}]}]})";
  OrderedJudge again(sources_zero_and_three(), 1);
  auto one_minimal = check_one_minimal(parsed(minimal), again);
  ASSERT_TRUE(one_minimal.has_value());
  EXPECT_FALSE(one_minimal->interesting_removal.has_value());
  EXPECT_EQ(one_minimal->tried.phases, 1u);
  EXPECT_EQ(one_minimal->tried.transfers, 2u);
  EXPECT_EQ(one_minimal->tried.destinations, 0u);
  EXPECT_EQ(one_minimal->tried.later_source_addresses, 0u);
  EXPECT_EQ(again.tests(), 3u);
}

} // namespace
} // namespace replaykit_reduce
