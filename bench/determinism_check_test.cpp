// Which differences between two runs' results count as changed output: any
// of the eight compared fields, and none of the figures describing how the
// result was found.
#include "bench/determinism_check.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace replaykit {
namespace {

using vexa_codegen::exchange::ExchangeActivity;
using vexa_codegen::exchange::ExchangeActivityKind;
using vexa_codegen::exchange::PhysicalExchangePhase;

// One fixed result over two tiles; each check builds a fresh copy, so mutations never accumulate
// between cases.
PhysicalExchangePhase two_tile_result() {
  PhysicalExchangePhase result;
  result.active = {true, true};
  result.programs = {{1, 2}, {3}};
  result.incoming_bases = {0, 64};
  result.tile_horizons = {40, 50};
  result.activities = {{ExchangeActivity{0, 10, 20, 20, 0, 8, 1, ExchangeActivityKind::Send}},
                       {ExchangeActivity{0, 15, 25, 30, 64, 8, 1, ExchangeActivityKind::Receive}}};
  result.repeat_patches = {{}, {}};
  result.phase = 9;
  result.horizon = 50;
  // The three search figures get non-default values so that the second test can change them and
  // still expect no difference.
  result.neighborhood_improvements = 2;
  result.initial_horizon = 60;
  result.endpoint_lower_bound = 30;
  return result;
}

TEST(SameSchedulerOutput, AnyComparedFieldThatDiffersIsAChange) {
  // Each entry names a compared field and changes only that field; "program length" and "activity
  // order" make a sequence longer, checking that length differences count and not only changed
  // elements.
  const std::pair<const char *, std::function<void(PhysicalExchangePhase &)>> changes[] = {
      {"phase", [](auto &r) { r.phase = 10; }},
      {"horizon", [](auto &r) { r.horizon = 51; }},
      {"active", [](auto &r) { r.active[1] = false; }},
      {"program word", [](auto &r) { r.programs[0][1] = 7; }},
      {"program length", [](auto &r) { r.programs[1].push_back(0); }},
      {"incoming base", [](auto &r) { r.incoming_bases[1] = 128; }},
      {"tile horizon", [](auto &r) { r.tile_horizons[0] = 41; }},
      {"activity cycle", [](auto &r) { r.activities[1][0].memory_end = 31; }},
      {"activity order", [](auto &r) { r.activities[0].push_back(r.activities[0].front()); }},
      {"repeat patch",
       [](auto &r) {
         r.repeat_patches[0].push_back({1, {2}});
       }},
  };
  const PhysicalExchangePhase reference = two_tile_result();
  for (const auto &[name, change] : changes) {
    PhysicalExchangePhase result = two_tile_result();
    change(result);
    // The name is streamed into the failure message to tell which change went unnoticed.
    EXPECT_FALSE(same_scheduler_output(reference, result)) << name;
  }
}

TEST(SameSchedulerOutput, SearchFiguresAndReuseAreNotCompared) {
  PhysicalExchangePhase result = two_tile_result();
  result.neighborhood_improvements = 0;
  result.initial_horizon = 50;
  result.endpoint_lower_bound = 45;
  // two_tile_result leaves reused at its default, so flipping it here is one more change to a
  // field that is not compared.
  result.reused = true;
  EXPECT_TRUE(same_scheduler_output(two_tile_result(), result));
}

} // namespace
} // namespace replaykit
