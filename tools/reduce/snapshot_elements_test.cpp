// Each reduction's elements and what applying it to a choice of them builds,
// on one small snapshot written as the snapshot writer's compact JSON.
#include "tools/reduce/snapshot_elements.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/snapshot/snapshot_json.hpp"

namespace replaykit_reduce {
namespace {

using vexa_codegen::exchange::ExchangeScheduleSnapshot;

// On a parse failure this records the failure with the JSON text and returns an empty snapshot, so
// the comparisons that follow fail rather than crash.
ExchangeScheduleSnapshot parsed(const std::string &json) {
  auto snapshot = vexa_codegen::exchange::parse_snapshot(json);
  EXPECT_TRUE(snapshot.has_value()) << json;
  return snapshot.value_or(ExchangeScheduleSnapshot{});
}

// Transfers in the writer's form, so expectations read like the output file.
const std::string t0 = R"({"source":0,"source_addresses":[0,64,128],)"
                       R"("destinations":[{"tile":1,"address":0},{"tile":2,"address":0}],)"
                       R"("words":8,"width":"Word32"})";
// t1 is the Paired64 transfer: under LeastWords its 6 words go to 2, not 1.
const std::string t1 =
    R"({"source":2,"source_addresses":[0],"destinations":[{"tile":3,"address":0}],)"
    R"("words":6,"width":"Paired64"})";
// t2 already moves one Word32 item, so LeastWords lists nothing for it. Its three destinations are
// elements 3, 4 and 5 under DropDestinations.
const std::string t2 = R"({"source":4,"source_addresses":[0],)"
                       R"("destinations":[{"tile":5,"address":0},{"tile":6,"address":0},)"
                       R"({"tile":7,"address":0}],"words":1,"width":"Word32"})";

// Expected outputs are built with this same helper, so they match the writer's output byte for
// byte.
std::string snapshot_json(const std::string &phase1, const std::string &phase2) {
  return R"({"schema_version":3,"tile_count":8,"phases":[{"phase":1,"transfers":[)" + phase1 +
         R"(]},{"phase":2,"transfers":[)" + phase2 + "]}]}";
}

TEST(SnapshotElements, ReductionsActOnExactlyTheChosenElements) {
  const ExchangeScheduleSnapshot base = parsed(snapshot_json(t0 + "," + t1, t2));
  // Replaces only the first occurrence of `from`; each expectation relies on `from` being present.
  const auto replaced = [](std::string text, const std::string &from, const std::string &to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    Reduction reduction;
    // The count that `reducible_elements` must list for `base` under this reduction.
    std::size_t elements;
    // Indices into that list that are set in `chosen`.
    std::vector<std::size_t> chosen;
    std::string expected;
  };
  // DropTransfers lists t0, t1 and t2 as 0, 1 and 2. DropLaterSourceAddresses lists t0's addresses
  // 64 and 128 as 0 and 1.
  const std::vector<Case> cases = {
      {Reduction::DropPhases,
       2,
       {0},
       R"({"schema_version":3,"tile_count":8,"phases":[{"phase":2,"transfers":[)" + t2 + "]}]}"},
      {Reduction::DropPhases, 2, {}, snapshot_json(t0 + "," + t1, t2)},
      {Reduction::DropTransfers, 3, {1}, snapshot_json(t0, t2)},
      {Reduction::DropTransfers, 3, {0, 2}, snapshot_json(t1, "")},
      // Destinations of all three transfers, in order: t0's two, t1's one,
      // t2's three.
      {Reduction::DropDestinations,
       6,
       {1, 4},
       snapshot_json(replaced(t0, R"(,{"tile":2,"address":0})", "") + "," + t1,
                     replaced(t2, R"({"tile":6,"address":0},)", ""))},
      {Reduction::DropDestinations,
       6,
       {2},
       snapshot_json(t0 + "," + replaced(t1, R"({"tile":3,"address":0})", ""), t2)},
      // Only t0 has later source addresses; its first always stays.
      {Reduction::DropLaterSourceAddresses,
       2,
       {0},
       snapshot_json(replaced(t0, "[0,64,128]", "[0,128]") + "," + t1, t2)},
      {Reduction::DropLaterSourceAddresses,
       2,
       {0, 1},
       snapshot_json(replaced(t0, "[0,64,128]", "[0]") + "," + t1, t2)},
      // t2 already moves one item; the paired t1 goes to two words.
      {Reduction::LeastWords,
       2,
       {0, 1},
       snapshot_json(replaced(t0, R"("words":8)", R"("words":1)") + "," +
                         replaced(t1, R"("words":6)", R"("words":2)"),
                     t2)},
  };
  for (const Case &c : cases) {
    const auto elements = reducible_elements(base, c.reduction);
    // The assertion stops the test before a chosen index could run past the list.
    ASSERT_EQ(elements.size(), c.elements) << static_cast<int>(c.reduction);
    std::vector<bool> chosen(elements.size(), false);
    for (std::size_t i : c.chosen)
      chosen[i] = true;
    // The comparison is on written JSON text, so the order of phases, transfers and items must
    // match exactly.
    EXPECT_EQ(vexa_codegen::exchange::snapshot_to_json(
                  apply_reduction(base, c.reduction, elements, chosen)),
              c.expected)
        << static_cast<int>(c.reduction);
  }
}

TEST(SnapshotElements, LeastWordsIsOneItem) {
  EXPECT_EQ(least_words(vexa_codegen::exchange::ExchangeItemWidth::Word32), 1u);
  EXPECT_EQ(least_words(vexa_codegen::exchange::ExchangeItemWidth::Paired64), 2u);
}

} // namespace
} // namespace replaykit_reduce
