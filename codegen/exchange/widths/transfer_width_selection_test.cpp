// Width selection on small phases whose better width is known: strictly
// shorter paired schedules win, ties keep the ordinary transfers.
#include "codegen/exchange/widths/transfer_width_selection.hpp"

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "codegen/exchange/improve/optimize_pending_schedule.hpp"
#include "codegen/exchange/testing/transfers.hpp"
#include "exchange/testing/topology.hpp"
#include "runtime/testing/log_capture.hpp"

namespace vexa_codegen::exchange {
namespace {

using test::pending_transfer;
using vexa_exchange::test::first_tiles;

// Lists each transfer's width in transfer order, so a test can check the chosen widths alone.
std::vector<ExchangeItemWidth> widths_of(const std::vector<PendingTransfer> &transfers) {
  std::vector<ExchangeItemWidth> widths;
  for (const auto &transfer : transfers)
    widths.push_back(transfer.width);
  return widths;
}

// Both transfers can go paired and halve their cycles.
std::vector<PendingTransfer> pairs_phase() {
  // Senders 0 and 4 have partners 1 and 5, each sends to a partner pair at 8-byte aligned
  // addresses, and 64 words are even, so both transfers have alternatives and the logged candidate
  // count is 2.
  return {pending_transfer({.index = 0,
                            .source = 0,
                            .source_addresses = {0},
                            .destinations = {{2, 0x100}, {3, 0x100}},
                            .words = 64}),
          pending_transfer({.index = 1,
                            .source = 4,
                            .source_addresses = {0},
                            .destinations = {{6, 0x200}, {7, 0x200}},
                            .words = 64})};
}

// The long odd-length transfer decides the horizon either way; pairing the
// short one cannot shorten the phase.
std::vector<PendingTransfer> tied_phase() {
  // Only the second transfer has an alternative: 401 words are odd and a single receiver has no
  // partner among the destinations, which gives the logged candidate count of 1.
  return {pending_transfer({.index = 0,
                            .source = 4,
                            .source_addresses = {0},
                            .destinations = {{5, 0x100}},
                            .words = 401}),
          pending_transfer({.index = 1,
                            .source = 0,
                            .source_addresses = {0},
                            .destinations = {{2, 0x100}, {3, 0x100}},
                            .words = 8})};
}

// Captures the width selection's events on standard error, in a death
// test's child.
void log_width_events() {
  // Every target is off except vexa_codegen::exchange at debug, with its order sub-target
  // silenced, so the child's standard error carries only the lines the expected pattern matches.
  vexa_runtime::test::capture_logs(
      {.filter = "off,vexa_codegen::exchange=debug,vexa_codegen::exchange::order=off"});
}

TEST(SelectTransferWidths, StrictlyShorterPairedScheduleIsChosen) {
  const auto topology = first_tiles(8);
  auto chosen = select_transfer_widths(3, pairs_phase(), topology, 8);
  ASSERT_TRUE(chosen) << chosen.error().to_string();
  EXPECT_EQ(widths_of(chosen->transfers),
            std::vector<ExchangeItemWidth>(2, ExchangeItemWidth::Paired64));

  // The ordinary optimisation of the same phase, computed separately, gives the horizon the chosen
  // schedule must beat.
  auto ordinary = optimize_owned_pending(topology, pairs_phase(), 8);
  ASSERT_TRUE(ordinary);
  EXPECT_LT(chosen->improved.schedule.horizon, ordinary->improved.schedule.horizon);
}

TEST(SelectTransferWidths, EqualHorizonsKeepTheOrdinaryTransfers) {
  const auto topology = first_tiles(8);
  auto chosen = select_transfer_widths(3, tied_phase(), topology, 8);
  ASSERT_TRUE(chosen) << chosen.error().to_string();
  // The phase comes back exactly as given, every transfer still 32-bit, because the paired horizon
  // is not strictly smaller.
  EXPECT_EQ(chosen->transfers, tied_phase());
}

// Runs in the death test's child; phase 5's transfer, with an odd nine words and a single
// receiver, offers no candidate and so returns straight from the optimisation.
void select_with_events() {
  log_width_events();
  const auto topology = first_tiles(8);
  (void)select_transfer_widths(3, pairs_phase(), topology, 8);
  (void)select_transfer_widths(4, tied_phase(), topology, 8);
  // Nothing to compare: no event.
  (void)select_transfer_widths(5,
                               {pending_transfer({.index = 0,
                                                  .source = 4,
                                                  .source_addresses = {0},
                                                  .destinations = {{5, 0x100}},
                                                  .words = 9})},
                               topology, 8);
  // Flushing before `exit` makes sure the buffered events reach the parent, which matches them and
  // expects exit code 0.
  std::fflush(stderr);
  std::exit(0);
}

TEST(SelectTransferWidths, ComparisonIsLoggedWithItsFigures) {
  // The threadsafe style re-executes the test binary to run the child instead of forking the
  // current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is anchored at both ends, so exactly two events appear; \\3 refers back to phase
  // 4's ordinary horizon, the third group, so its paired horizon must equal it, the tie behind
  // use_paired=false.
  EXPECT_EXIT(select_with_events(), testing::ExitedWithCode(0),
              "^[^\n]* INFO vexa_codegen::exchange: compared ordinary and paired exchange "
              "schedules phase=3 candidates=2 ordinary_horizon=([0-9]+) paired_horizon=([0-9]+) "
              "use_paired=true\n"
              "[^\n]* INFO vexa_codegen::exchange: compared ordinary and paired exchange "
              "schedules phase=4 candidates=1 ordinary_horizon=([0-9]+) paired_horizon=\\3 "
              "use_paired=false\n$");
}

// The first transfer's source address 4 is not 8-byte aligned and the second has a single
// receiver, so there is no candidate and the result must match a direct optimisation in transfers,
// order and horizon.
TEST(SelectTransferWidths, WithoutCandidatesTheTransfersAreOptimisedAsTheyAre) {
  const auto topology = first_tiles(8);
  const std::vector<PendingTransfer> transfers = {pending_transfer({.index = 0,
                                                                    .source = 4,
                                                                    .source_addresses = {4},
                                                                    .destinations = {{5, 0x100}},
                                                                    .words = 9}),
                                                  pending_transfer({.index = 1,
                                                                    .source = 0,
                                                                    .source_addresses = {0},
                                                                    .destinations = {{2, 0x100}},
                                                                    .words = 8})};
  auto chosen = select_transfer_widths(3, transfers, topology, 8);
  auto direct = optimize_owned_pending(topology, transfers, 8);
  ASSERT_TRUE(chosen);
  ASSERT_TRUE(direct);
  EXPECT_EQ(chosen->transfers, transfers);
  EXPECT_EQ(chosen->improved.schedule.order, direct->improved.schedule.order);
  EXPECT_EQ(chosen->improved.schedule.horizon, direct->improved.schedule.horizon);
}

TEST(SelectTransferWidths, LastTileOfAnOddPhaseSendsOrdinary) {
  // Tile 2's partner lies outside the 3-tile phase.
  const auto topology = first_tiles(3);
  const std::vector<PendingTransfer> transfers = {
      pending_transfer({.index = 0,
                        .source = 2,
                        .source_addresses = {8},
                        .destinations = {{0, 16}, {1, 16}},
                        .words = 2})};
  // The failed partner lookup for tile 2 declines pairing without an error, so the selection
  // returns the transfer unchanged.
  auto chosen = select_transfer_widths(3, transfers, topology, 3);
  ASSERT_TRUE(chosen) << chosen.error().to_string();
  EXPECT_EQ(chosen->transfers, transfers);
}

} // namespace
} // namespace vexa_codegen::exchange
