/*
 * Tests for validate_exchange_schedule. A phase that passes is built by placing each snapshot
 * transfer with the phase program builder and recording activities beside it. Each test then
 * changes one thing in the problem or the phase and compares the validator's exact text. A table
 * of corruptions shows that every check fires with its own message. Smaller tests pin the edge
 * cases: intervals that touch but do not overlap, reuse of a lent sender, repeated sends, zero
 * tiles, a tile that only lends its sender, and an unknown partner.
 */
#include "codegen/exchange/validate/schedule_validation.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/transfers.hpp"
#include "exchange/builder/phase_program_builder.hpp"
#include "exchange/testing/builder_transfers.hpp"
#include "exchange/testing/topology.hpp"
#include "exchange/words/instruction_word.hpp"

namespace vexa_codegen::exchange {
namespace {

using Kind = ExchangeActivityKind;
using test::snapshot_transfer;
using vexa_exchange::PhaseProgramBuilder;
using vexa_exchange::Topology;
using vexa_exchange::test::first_tiles;

// Every expected message below names "phase 7" because of this value.
constexpr std::uint32_t phase_id = 7;

// Places every transfer in index order at the earliest offset the phase
// program builder accepts and records the activities the way the scheduler
// does. Memory hazards are not looked at: the test phases keep concurrent
// sends and receives in distinct memory elements themselves.
PhysicalExchangePhase finish_with_builder(std::uint16_t tile_count,
                                          const ExchangeScheduleProblem &problem) {
  // Gives the partner tile of each paired sender and the routes for the multicast plan.
  const Topology topology = first_tiles(tile_count);
  auto builder = PhaseProgramBuilder::create(tile_count);
  PhysicalExchangePhase phase;
  // One activity list per tile, indexed by tile id, filled in as each transfer is placed.
  phase.activities.resize(tile_count);
  // The loop index is the transfer id the activities record. Transfers go in index order, so each
  // offset depends on the ones placed before it.
  for (std::uint32_t index = 0; index < problem.transfers.size(); ++index) {
    const ExchangeScheduleTransfer &t = problem.transfers[index];
    // A paired transfer moves two words per item, so 16 words become 8 items.
    const bool paired = t.width == ExchangeItemWidth::Paired64;
    std::vector<std::uint16_t> receivers;
    std::vector<std::uint32_t> addresses;
    for (const auto &destination : t.destinations) {
      receivers.push_back(destination.tile);
      addresses.push_back(destination.address);
    }
    std::vector<std::uint16_t> reserved;
    // The partner's sender is reserved for a paired transfer. The dereference assumes the topology
    // has a partner for the source.
    if (paired)
      reserved.push_back(*topology.paired_logical(t.source));
    // Item count, not word count, is what the plan and the builder take as length.
    const std::uint32_t items = paired ? t.words / 2 : t.words;
    const auto plan = vexa_exchange::test::multicast_plan(topology, t.source, receivers, items,
                                                          addresses, paired);
    // Search from offset 0 for the first slot where sender, reserved partner and all receivers are
    // free.
    const auto offset = builder.earliest_transfer_offset_deferred({.sender = t.source,
                                                                   .reserved = reserved,
                                                                   .receivers = receivers,
                                                                   .plan = plan,
                                                                   .length = items},
                                                                  0);
    EXPECT_TRUE(offset.has_value());
    // Place the transfer at the offset just found. The timing gives the send's bus interval and
    // memory horizon, plus one payload interval and horizon per receiver in the order of
    // `receivers`.
    const auto timing = builder.append_transfer_at({.sender = t.source,
                                                    .reserved = reserved,
                                                    .receivers = receivers,
                                                    .plan = plan,
                                                    .length = items},
                                                   *offset);
    EXPECT_TRUE(timing.has_value());

    // Fields shared by every activity of this transfer. The address is the first source address,
    // and the kind is left at its default, which the tests look up as Send.
    const ExchangeActivity common{.transfer = index,
                                  .address = t.source_addresses.front(),
                                  .words = t.words,
                                  .receivers = static_cast<std::uint16_t>(receivers.size()),
                                  .width = t.width};
    auto send = common;
    send.start = timing->send_start;
    send.end = timing->send_end;
    // The bus interval ends at send_end, but memory stays in use until send_horizon; the validator
    // checks both.
    send.memory_end = timing->send_horizon;
    phase.activities[t.source].push_back(send);
    if (paired) {
      // The partner is busy from the start of the send until its memory horizon, not just until
      // the bus end. The activity is recorded on the partner tile.
      auto busy = send;
      busy.end = timing->send_horizon;
      busy.kind = Kind::PartnerBusy;
      phase.activities[reserved.front()].push_back(busy);
    }
    for (std::size_t i = 0; i < receivers.size(); ++i) {
      auto receive = common;
      receive.kind = Kind::Receive;
      receive.start = timing->payload_starts[i];
      receive.end = timing->payload_ends[i];
      receive.memory_end = timing->receive_horizons[i];
      // Each receive carries its own destination's address in place of the source address.
      receive.address = addresses[i];
      phase.activities[receivers[i]].push_back(receive);
    }
  }

  auto finished = builder.finish();
  EXPECT_TRUE(finished.has_value());
  // The builder gives no program for a tile with nothing to do. Such a tile is marked inactive and
  // gets the single idle word, as tile 8 of the base phase shows.
  for (auto &program : finished->programs) {
    phase.active.push_back(program.has_value());
    phase.programs.push_back(program.value_or(std::vector{idle_tile_program_word}));
  }
  // A standalone phase has zero incoming bases and no repeat patches; the "repeat patch"
  // corruption relies on the empty patch lists.
  phase.incoming_bases.assign(tile_count, 0);
  phase.tile_horizons = finished->tile_horizons;
  phase.repeat_patches.resize(tile_count);
  phase.phase = problem.phase;
  // The builder's phase horizon is the largest tile horizon, which the validator recomputes and
  // compares.
  phase.horizon = finished->horizon;
  return phase;
}

// Turns the result into a string so that success and each failure can be compared with EXPECT_EQ.
std::string validation_text(std::uint16_t tile_count, const ExchangeScheduleProblem &problem,
                            const PhysicalExchangePhase &phase) {
  const auto result = validate_exchange_schedule(tile_count, problem, phase);
  return result ? "PASS" : result.error().to_string();
}

// Returns a reference into the phase's list so that callers can change the first activity matching
// transfer and kind in place.
ExchangeActivity &activity(PhysicalExchangePhase &phase, std::uint16_t tile, std::uint32_t transfer,
                           Kind kind) {
  auto &list = phase.activities[tile];
  const auto found = std::ranges::find_if(
      list, [&](const auto &a) { return a.transfer == transfer && a.kind == kind; });
  EXPECT_NE(found, list.end()) << "tile " << tile << " transfer " << transfer;
  return *found;
}

// Exactly one activity must match, so each erase test removes a single known entry.
void erase_activity(PhysicalExchangePhase &phase, std::uint16_t tile, std::uint32_t transfer,
                    Kind kind) {
  auto &list = phase.activities[tile];
  const auto erased =
      std::erase_if(list, [&](const auto &a) { return a.transfer == transfer && a.kind == kind; });
  EXPECT_EQ(erased, 1u);
}

// Nine tiles, the last one idle. Tile 0 sends transfers 0 and 2 (element 0
// and 1) while it receives transfer 1 (element 2); tile 4 sends a paired
// transfer that borrows tile 5's sender, and tile 5 later sends transfer 4.
constexpr std::uint16_t base_tiles = 9;

// Transfer ids are the list positions 0 to 4, which is how the tests and messages refer to them.
ExchangeScheduleProblem base_problem() {
  return {phase_id,
          {
              snapshot_transfer({.source = 0,
                                 .source_addresses = {0x100},
                                 .destinations = {{1, 0x1000}},
                                 .words = 64}),
              snapshot_transfer({.source = 2,
                                 .source_addresses = {0x100},
                                 .destinations = {{0, 0x8000}},
                                 .words = 64}),
              snapshot_transfer({.source = 0,
                                 .source_addresses = {0x4000, 0x6000},
                                 .destinations = {{3, 0x2000}, {5, 0x2000}},
                                 .words = 32}),
              snapshot_transfer({.source = 4,
                                 .source_addresses = {0x200},
                                 .destinations = {{6, 0x3000}, {7, 0x3000}},
                                 .words = 16,
                                 .width = ExchangeItemWidth::Paired64}),
              snapshot_transfer({.source = 5,
                                 .source_addresses = {0x5000},
                                 .destinations = {{1, 0x4000}},
                                 .words = 8}),
          }};
}

// SetUp asserts that the unmodified phase passes, so each failure in a test comes from that test's
// change alone.
class ScheduleValidationTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The base problem's paired transfer from tile 4 relies on tile 5 being its partner.
    ASSERT_EQ(Topology::z410().paired_logical(4), 5);
    problem = base_problem();
    base = finish_with_builder(base_tiles, problem);
    ASSERT_EQ(validation_text(base_tiles, problem, base), "PASS");
  }

  ExchangeScheduleProblem problem;
  PhysicalExchangePhase base;
};

// Checks the properties of the base phase that the corruptions and boundary tests depend on.
TEST_F(ScheduleValidationTest, BasePhaseIsWhatTheCorruptionsNeed) {
  // The idle tile keeps the lone `Return`.
  EXPECT_FALSE(base.active[8]);
  EXPECT_EQ(base.programs[8], std::vector{idle_tile_program_word});
  EXPECT_EQ(base.tile_horizons[8], 0u);
  // Tile 0 sends transfer 0 while it receives transfer 1.
  const auto &send = activity(base, 0, 0, Kind::Send);
  const auto &receive = activity(base, 0, 1, Kind::Receive);
  // The two intervals overlap when each starts before the other's memory end. That makes tile 0
  // send and receive at once, which the memory-element hazard case builds on.
  EXPECT_TRUE(send.start < receive.memory_end && receive.start < send.memory_end);
  // Tile 0's second send and tile 5's own send come after the earlier
  // occupation of their senders.
  EXPECT_GE(activity(base, 0, 2, Kind::Send).start, send.end);
  // Strictly after: tile 5's own send begins only once its lent sender is free again.
  EXPECT_GT(activity(base, 5, 4, Kind::Send).start, activity(base, 5, 3, Kind::PartnerBusy).end);
}

// A named change to the problem and/or phase, with the exact validator text it must produce.
struct Corruption {
  const char *name;
  std::function<void(ExchangeScheduleProblem &, PhysicalExchangePhase &)> apply;
  std::string expected;
};

TEST_F(ScheduleValidationTest, EveryCorruptionFailsWithItsOwnMessage) {
  const std::string invariant = "exchange-schedule invariant failed: ";
  // Captured from the untouched base so that the expected messages can quote the real horizons.
  const std::uint32_t horizon = base.horizon;
  const std::uint32_t tile6 = base.tile_horizons[6];
  // Builds a corruption that drops the last tile's entry of one per-tile vector, leaving 8 entries
  // for 9 tiles.
  const auto shorten = [](auto member) {
    return [member](ExchangeScheduleProblem &, PhysicalExchangePhase &phase) {
      (phase.*member).pop_back();
    };
  };
  using P = PhysicalExchangePhase;
  // Each entry changes just enough to reach its own check. Earlier checks still pass, so the
  // message names that check and no other.
  const Corruption corruptions[] = {
      {"wrong phase id", [](auto &, P &phase) { phase.phase = 8; },
       invariant + "phase id 8 differs from snapshot phase 7"},
      {"short active", shorten(&P::active), invariant + "phase 7 has 8 active entries for 9 tiles"},
      {"short programs", shorten(&P::programs),
       invariant + "phase 7 has 8 programs entries for 9 tiles"},
      {"short incoming bases", shorten(&P::incoming_bases),
       invariant + "phase 7 has 8 incoming bases entries for 9 tiles"},
      {"short tile horizons", shorten(&P::tile_horizons),
       invariant + "phase 7 has 8 tile horizons entries for 9 tiles"},
      {"short activities", shorten(&P::activities),
       invariant + "phase 7 has 8 activities entries for 9 tiles"},
      {"short repeat patches", shorten(&P::repeat_patches),
       invariant + "phase 7 has 8 repeat patches entries for 9 tiles"},
      {"repeat patch",
       [](auto &, P &phase) {
         // Any patch in a standalone phase is rejected, whatever its contents.
         phase.repeat_patches[3].push_back({1, {2}});
       },
       invariant + "standalone phase 7 unexpectedly contains repeat patches"},
      {"horizon one over", [](auto &, P &phase) { ++phase.horizon; },
       invariant + fmt::format("phase 7 horizon {} differs from maximum tile horizon {}",
                               horizon + 1, horizon)},
      {"horizon one under", [](auto &, P &phase) { --phase.horizon; },
       invariant + fmt::format("phase 7 horizon {} differs from maximum tile horizon {}",
                               horizon - 1, horizon)},
      {"truncated program word", [](auto &, P &phase) { phase.programs[2].push_back(0xF0000000); },
       "exchange schedule is not encodable: truncated SENDPICP payload"},
      {"unknown program word",
       [](auto &, P &phase) { phase.programs[2].insert(phase.programs[2].begin(), 1); },
       "exchange schedule is not encodable: unknown encoded exchange instruction"},
      {"program longer than its tile horizon",
       [](auto &, P &phase) {
         // Tile 6 only receives, so a delay added to its program changes nothing but its decoded
         // length.
         auto &program = phase.programs[6];
         // Inserted before the last word, the delay adds 5 cycles. The decoded horizon becomes
         // tile6 + 5 while the recorded tile horizon stays tile6.
         program.insert(program.end() - 1, vexa_exchange::delay_word(5));
       },
       invariant +
           fmt::format("phase 7 tile 6 decoded horizon {} differs from {}", tile6 + 5, tile6)},
      {"inactive tile with activities", [](auto &, P &phase) { phase.active[1] = false; },
       invariant + "phase 7 tile 1 has inconsistent active state"},
      {"active idle tile", [](auto &, P &phase) { phase.active[8] = true; },
       invariant + "phase 7 tile 8 has inconsistent active state"},
      {"activity past the tile horizon",
       [](auto &, P &phase) {
         // One cycle past the tile's horizon is already out of range for the memory end.
         activity(phase, 0, 0, Kind::Send).memory_end = phase.tile_horizons[0] + 1;
       },
       invariant + "phase 7 tile 0 transfer 0 has invalid cycle interval"},
      {"activity ending before it starts",
       [](auto &, P &phase) {
         auto &send = activity(phase, 0, 2, Kind::Send);
         // An end one cycle before the start makes the interval invalid.
         send.end = send.start - 1;
       },
       invariant + "phase 7 tile 0 transfer 2 has invalid cycle interval"},
      {"missing transfer",
       [](auto &, P &phase) { activity(phase, 1, 0, Kind::Receive).transfer = 99; },
       invariant + "phase 7 tile 1 references missing transfer 99"},
      {"wrong word count",
       [](auto &, P &phase) { activity(phase, 1, 0, Kind::Receive).words = 63; },
       invariant + "phase 7 tile 1 transfer 0 has wrong word count"},
      {"send at the second source address",
       [](auto &, P &phase) { activity(phase, 0, 2, Kind::Send).address = 0x6000; },
       invariant + "phase 7 transfer 2 has a mismatched send activity"},
      {"receive at another address",
       [](auto &, P &phase) { activity(phase, 1, 0, Kind::Receive).address = 0x1004; },
       invariant + "phase 7 transfer 0 has an unexpected receive activity on tile 1"},
      {"receive on a tile that is no destination",
       [](auto &, P &phase) {
         // Tile 3 receives transfer 2 at 0x2000; transfer 0 does not reach it.
         activity(phase, 3, 2, Kind::Receive).transfer = 0;
         // The word count is set to transfer 0's 64 so that the word-count check passes and the
         // destination check is the one that fails.
         activity(phase, 3, 0, Kind::Receive).words = 64;
       },
       invariant + "phase 7 transfer 0 has an unexpected receive activity on tile 3"},
      {"partner-busy at another address",
       [](auto &, P &phase) { activity(phase, 5, 3, Kind::PartnerBusy).address = 0x208; },
       invariant + "phase 7 transfer 3 has a mismatched partner-busy activity"},
      {"partner-busy for an ordinary transfer",
       [](auto &, P &phase) {
         // Tile 5's partner-busy slot is overwritten with a copy of transfer 0's send. Transfer 0
         // is not paired, so no partner-busy activity may name it.
         auto &busy = activity(phase, 5, 3, Kind::PartnerBusy);
         busy = activity(phase, 0, 0, Kind::Send);
         busy.kind = Kind::PartnerBusy;
         // A zero-length interval at cycle 0 is still valid, so the failure is about the pairing
         // and not the timing.
         busy.start = busy.end = busy.memory_end = 0;
       },
       invariant + "phase 7 transfer 0 has a mismatched partner-busy activity"},
      {"overlapping sends",
       [](auto &, P &phase) {
         // The second send now starts one cycle before the first ends, a single-cycle bus overlap.
         activity(phase, 0, 2, Kind::Send).start = activity(phase, 0, 0, Kind::Send).end - 1;
       },
       invariant + "phase 7 tile 0 has overlapping Send bus intervals"},
      {"overlapping receives",
       [](auto &, P &phase) {
         auto &list = phase.activities[0];
         // An identical copy overlaps the original exactly, so the bus-interval check fails before
         // the per-destination count is reached.
         list.push_back(activity(phase, 0, 1, Kind::Receive));
       },
       invariant + "phase 7 tile 0 has overlapping Receive bus intervals"},
      {"send and receive in one memory element",
       [](ExchangeScheduleProblem &problem, auto &) {
         // Transfer 1 writes 0x8000..0x8100 of tile 0 while transfer 0
         // reads; a second iteration of transfer 0 reading from that
         // element is a hazard even though the first iteration is not.
         problem.transfers[0].source_addresses.push_back(0x8100);
       },
       invariant + "phase 7 tile 0 overlaps send/receive access to one SRAM element"},
      {"partner-busy overlapping a local send",
       [](auto &, P &phase) {
         // The local send now starts one cycle before the lent sender is returned.
         activity(phase, 5, 4, Kind::Send).start = activity(phase, 5, 3, Kind::PartnerBusy).end - 1;
       },
       invariant + "phase 7 tile 5 overlaps borrowed and local transmit intervals"},
      {"missing send", [](auto &, P &phase) { erase_activity(phase, 5, 4, Kind::Send); },
       invariant + "phase 7 transfer 4 has 0 send activities"},
      {"missing partner-busy",
       [](auto &, P &phase) { erase_activity(phase, 5, 3, Kind::PartnerBusy); },
       invariant + "phase 7 transfer 3 has 0 partner-busy activities, expected 1"},
      {"missing receive", [](auto &, P &phase) { erase_activity(phase, 0, 1, Kind::Receive); },
       invariant + "phase 7 transfer 1 does not have exactly one activity per destination"},
      {"duplicated receive",
       [](auto &, P &phase) {
         // The copy follows the original without overlapping it, so only the
         // per-destination count can notice it.
         auto copy = activity(phase, 0, 1, Kind::Receive);
         // The copy begins where the original's bus interval ends; intervals that touch are
         // allowed.
         copy.start = copy.end;
         // At most 8 cycles, clipped to tile 0's horizon so that the interval check still passes.
         copy.end = copy.memory_end = std::min(copy.end + 8, phase.tile_horizons[0]);
         phase.activities[0].push_back(copy);
       },
       invariant + "phase 7 transfer 1 does not have exactly one activity per destination"},
  };
  // Each corruption gets fresh copies of the problem and phase, so changes never build on each
  // other.
  for (const Corruption &corruption : corruptions) {
    auto corrupted_problem = problem;
    auto corrupted = base;
    corruption.apply(corrupted_problem, corrupted);
    // The corruption's name is printed with a failure to show which entry went wrong.
    EXPECT_EQ(validation_text(base_tiles, corrupted_problem, corrupted), corruption.expected)
        << corruption.name;
  }
}

// Bus intervals are treated as half-open: an end at cycle 100 and a start at cycle 100 do not
// overlap.
TEST_F(ScheduleValidationTest, SendsMayTouchButNotOverlap) {
  auto phase = base;
  auto &first = activity(phase, 0, 0, Kind::Send);
  auto &second = activity(phase, 0, 2, Kind::Send);
  // Back to back: the second send starts on the cycle the first one ends.
  first.end = 100;
  // Keeps the memory end no earlier than the new bus end, so the first send's interval stays
  // valid.
  first.memory_end = std::max(first.memory_end, 100u);
  second.start = 100;
  // Guards that both changed intervals are still well formed, so only the overlap rule decides the
  // result.
  ASSERT_LE(first.start, 100u);
  ASSERT_GE(second.end, 100u);
  EXPECT_EQ(validation_text(base_tiles, problem, phase), "PASS");
  // One cycle earlier, the two sends share cycle 99.
  second.start = 99;
  EXPECT_EQ(validation_text(base_tiles, problem, phase),
            "exchange-schedule invariant failed: phase 7 tile 0 has overlapping Send bus "
            "intervals");
}

TEST_F(ScheduleValidationTest, BorrowedSenderMayBeReusedWhenTheLoanEnds) {
  auto phase = base;
  auto &send = activity(phase, 5, 4, Kind::Send);
  // The local send starts exactly when the partner-busy interval ends, which is allowed.
  send.start = activity(phase, 5, 3, Kind::PartnerBusy).end;
  EXPECT_EQ(validation_text(base_tiles, problem, phase), "PASS");
}

// A second iteration of a repeated send is checked as well as the first; in
// another element than the concurrent receive it passes.
TEST_F(ScheduleValidationTest, RepeatedSendInAnotherElementThanAConcurrentReceivePasses) {
  // A second iteration of transfer 0 reads 0xC100, which is not in the element that transfer 1
  // writes at 0x8000.
  problem.transfers[0].source_addresses.push_back(0xC100);
  EXPECT_EQ(validation_text(base_tiles, problem, base), "PASS");
}

TEST(ScheduleValidation, ZeroTilesAndTransfersPass) {
  // With no tiles and no transfers, the largest tile horizon is 0, so a phase horizon of 0 passes.
  const ExchangeScheduleProblem problem{phase_id, {}};
  PhysicalExchangePhase phase;
  phase.phase = phase_id;
  EXPECT_EQ(validation_text(0, problem, phase), "PASS");
  // Any other phase horizon fails, even with no tiles to take a maximum over.
  phase.horizon = 1;
  EXPECT_EQ(validation_text(0, problem, phase),
            "exchange-schedule invariant failed: phase 7 horizon 1 differs from maximum tile "
            "horizon 0");
}

// Tile 1 only lends its sender to tile 0's paired transfer: it has a program
// and a horizon, and must be marked active.
TEST(ScheduleValidation, PartnerOnlyTileIsActive) {
  // Tile 0's paired transfer borrows tile 1's sender; tile 1 is neither a source nor a
  // destination.
  const ExchangeScheduleProblem problem{
      phase_id,
      {snapshot_transfer({.source = 0,
                          .source_addresses = {0x100},
                          .destinations = {{2, 0x1000}, {3, 0x1000}},
                          .words = 32,
                          .width = ExchangeItemWidth::Paired64})}};
  // The test relies on tile 1 being tile 0's partner.
  ASSERT_EQ(Topology::z410().paired_logical(0), 1);
  // Four tiles: 0 sends, 1 lends, and 2 and 3 receive.
  auto phase = finish_with_builder(4, problem);
  // The only activity of tile 1 is the loan of its sender.
  ASSERT_EQ(phase.activities[1].size(), 1u);
  EXPECT_EQ(phase.activities[1][0].kind, Kind::PartnerBusy);
  EXPECT_TRUE(phase.active[1]);
  EXPECT_GT(phase.tile_horizons[1], 0u);
  EXPECT_EQ(validation_text(4, problem, phase), "PASS");

  // Without its activity the tile is still the partner and still active.
  phase.activities[1].clear();
  // The partner is found from the problem, not from the activities, so an empty list is reported
  // as a missing partner-busy activity.
  EXPECT_EQ(validation_text(4, problem, phase),
            "exchange-schedule invariant failed: phase 7 transfer 0 has 0 partner-busy "
            "activities, expected 1");
  // Marking the tile inactive as well now fails the active-state check, because the tile still has
  // a program and a horizon.
  phase.active[1] = false;
  EXPECT_EQ(validation_text(4, problem, phase),
            "exchange-schedule invariant failed: phase 7 tile 1 has inconsistent active state");
}

// A partner outside the board's map cannot be looked up; the fabric's error
// is the result.
TEST(ScheduleValidation, PairedSourceWithoutPartnerFailsWithTheLookupError) {
  // Tile 1500 has no entry in the partner lookup, so resolving the paired transfer's partner
  // fails.
  const ExchangeScheduleProblem problem{
      phase_id,
      {snapshot_transfer({.source = 1500,
                          .source_addresses = {0x100},
                          .destinations = {{2, 0x1000}},
                          .words = 32,
                          .width = ExchangeItemWidth::Paired64})}};
  // With zero tiles and empty per-tile vectors the size checks pass, and the expected text is the
  // lookup's own error.
  PhysicalExchangePhase phase;
  phase.phase = phase_id;
  EXPECT_EQ(validation_text(0, problem, phase), "logical tile 1500 is out of range");
}

} // namespace
} // namespace vexa_codegen::exchange
