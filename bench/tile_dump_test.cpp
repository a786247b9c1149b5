/*
 * Tests tile_dump_text on a two-tile phase. It checks the activity lines and header before the
 * decoded program, the output for a tile without activities, and the out-of-range error from
 * either a missing program or a missing activity list.
 */
#include "bench/tile_dump.hpp"

#include <gtest/gtest.h>

namespace replaykit {
namespace {

using vexa_codegen::exchange::ExchangeActivity;
using vexa_codegen::exchange::ExchangeActivityKind;
using vexa_codegen::exchange::idle_tile_program_word;
using vexa_codegen::exchange::PhysicalExchangePhase;

// Both tiles run only the idle program word; only tile 1 has an activity.
PhysicalExchangePhase two_tile_phase() {
  PhysicalExchangePhase phase;
  phase.phase = 3;
  phase.programs = {{idle_tile_program_word}, {idle_tile_program_word}};
  phase.activities = {{},
                      {{.transfer = 4,
                        .start = 12,
                        .end = 20,
                        .memory_end = 22,
                        .address = 0x1A0,
                        .words = 8,
                        .receivers = 1,
                        .kind = ExchangeActivityKind::Receive}}};
  return phase;
}

// The closing two line feeds are the listing's own last one plus the one tile_dump_text adds after
// it.
TEST(TileDump, ListsActivitiesThenTheDecodedProgramAndAnEmptyLine) {
  const auto text = tile_dump_text(two_tile_phase(), 1);
  ASSERT_TRUE(text.has_value());
  const std::string head = "phase=3 logicalTile=1 transfer=4 Receive cycles=12..20 memoryEnd=22 "
                           "address=0x1a0 words=8\nphase=3 logicalTile=1\n";
  ASSERT_EQ(text->substr(0, head.size()), head);
  EXPECT_NE(text->find("Return"), std::string::npos);
  EXPECT_EQ(text->substr(text->size() - 2), "\n\n");
}

TEST(TileDump, AnIdleTileShowsOnlyItsReturn) {
  const auto text = tile_dump_text(two_tile_phase(), 0);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->rfind("phase=3 logicalTile=0\n", 0), 0u);
  // Three line feeds: the header, the idle program's single listing line and the closing empty
  // line.
  EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 3);
}

TEST(TileDump, FailuresProduceNothing) {
  auto phase = two_tile_phase();
  const auto out_of_range = tile_dump_text(phase, 2);
  ASSERT_FALSE(out_of_range.has_value());
  EXPECT_EQ(out_of_range.error().message, "logical tile 2 is out of range");

  // Programs still hold two entries, so tile 1 now fails only the activity check, with the same
  // message.
  phase.activities.pop_back();
  const auto missing_activities = tile_dump_text(phase, 1);
  ASSERT_FALSE(missing_activities.has_value());
  EXPECT_EQ(missing_activities.error().message, "logical tile 1 is out of range");
}

} // namespace
} // namespace replaykit
