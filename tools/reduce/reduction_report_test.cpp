/*
 * Checks size_of on a two-phase snapshot whose second phase has no transfers, then the exact text
 * of both closing lines, including the singular and plural forms that the counts choose.
 */
#include "tools/reduce/reduction_report.hpp"

#include <gtest/gtest.h>

#include "codegen/exchange/snapshot/snapshot_json.hpp"

namespace replaykit_reduce {
namespace {

TEST(ReductionReport, SizesAndClosingLines) {
  const auto snapshot = vexa_codegen::exchange::parse_snapshot(
      R"({"schema_version":3,"tile_count":8,"phases":[{"phase":1,"transfers":[)"
      R"({"source":0,"source_addresses":[0,64],"destinations":[{"tile":1,"address":0},{"tile":2,"address":0}],"words":29,"width":"Word32"},)"
      R"({"source":3,"source_addresses":[0],"destinations":[{"tile":4,"address":0}],"words":4,"width":"Paired64"}]},)"
      R"({"phase":2,"transfers":[]}]})");
  ASSERT_TRUE(snapshot.has_value());
  // The empty phase 2 still counts as a phase; destinations are 2 + 1 = 3; and words are 29 + 4 =
  // 33, with no weighting for the Paired64 width.
  const SnapshotSize size = size_of(*snapshot);
  EXPECT_EQ(size.phases, 2u);
  EXPECT_EQ(size.transfers, 2u);
  EXPECT_EQ(size.destinations, 3u);
  EXPECT_EQ(size.words, 33u);

  // The sizes before are given directly rather than measured, and they are printed as integers,
  // while 4677.9634 ms is printed as 4677.963.
  EXPECT_EQ(
      reduced_line(
          {.before = {.phases = 2, .transfers = 20000, .destinations = 41342, .words = 2142728},
           .after = size},
          57, 4677.9634),
      "reduced phases=2->2 transfers=20000->2 destinations=41342->3 words=2142728->33 "
      "tests=57 totalMs=4677.963\n");
  // Counts of 1 take the singular form, while 0 and 2 take the plural; the second call swaps them
  // to cover each form for each kind.
  EXPECT_EQ(minimality_line(
                {.phases = 1, .transfers = 1, .destinations = 2, .later_source_addresses = 0}),
            "verified 1-minimal: removing any one of its 1 phase, 1 transfer, 2 destinations and "
            "0 later source addresses makes it uninteresting\n");
  EXPECT_EQ(minimality_line(
                {.phases = 2, .transfers = 3, .destinations = 1, .later_source_addresses = 1}),
            "verified 1-minimal: removing any one of its 2 phases, 3 transfers, 1 destination and "
            "1 later source address makes it uninteresting\n");
}

} // namespace
} // namespace replaykit_reduce
