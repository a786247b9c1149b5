// The storage estimate on small hand-built phases: row sizes, contiguity,
// fingerprints against values computed independently, the three charges of a
// shared row, Repeat senders, empty phases and tile numbers the arrays do not
// hold.
#include "codegen/estimate/exchange_storage.hpp"

#include <gtest/gtest.h>

#include "codegen/exchange/testing/transfers.hpp"

namespace vexa_codegen::estimate {
namespace {

using exchange::ExchangeItemWidth;
using exchange::ExchangeScheduleDestination;
using exchange::ExchangeScheduleProblem;
using exchange::ExchangeScheduleTransfer;
using exchange::test::snapshot_transfer;

ExchangeScheduleProblem problem(std::vector<ExchangeScheduleTransfer> transfers) {
  return ExchangeScheduleProblem{0, std::move(transfers)};
}

TEST(ExchangeStorage, FingerprintsAndRowsOfAPhase) {
  // 0 sends two words (paired) to 1 and 2; then 2 sends three words to 1,
  // landing right after the first payload.
  const std::vector<ExchangeScheduleTransfer> transfers{
      snapshot_transfer({.source = 0,
                         .destinations = {{1, 0x100}, {2, 0x40}},
                         .words = 2,
                         .width = ExchangeItemWidth::Paired64}),
      snapshot_transfer({.source = 2, .destinations = {{1, 0x108}}, .words = 3}),
  };
  const ExchangeStoragePhase phase = captured_phase(4, transfers);
  EXPECT_EQ(phase.fingerprint, (std::vector<std::uint64_t>{0xd9e6678031e2212c, 0x248a70fdc539963b,
                                                           0x44c4d96331c8bc4e, 0}));
  EXPECT_EQ(phase.row_bytes, (std::vector<std::uint64_t>{16, 28, 28, 8}));
  EXPECT_EQ(phase.patch_count, (std::vector<std::uint64_t>{1, 1, 2, 0}));
  EXPECT_EQ(phase.receive_cursor[1], std::optional<std::uint64_t>{0x114});
  EXPECT_EQ(phase.receive_cursor[2], std::optional<std::uint64_t>{0x48});
  EXPECT_FALSE(phase.receive_cursor[0].has_value());
  EXPECT_EQ(phase.shareable, std::vector<bool>(4, true));
}

TEST(ExchangeStorage, SendRowGrowsFromSixtyFiveWords) {
  ExchangeStorageEstimator at_64(2);
  EXPECT_EQ(at_64.add_phase(
                problem({snapshot_transfer({.source = 0, .destinations = {{1, 0}}, .words = 64})})),
            (std::vector<std::uint64_t>{16, 24}));
  ExchangeStorageEstimator at_65(2);
  EXPECT_EQ(at_65.add_phase(
                problem({snapshot_transfer({.source = 0, .destinations = {{1, 0}}, .words = 65})})),
            (std::vector<std::uint64_t>{24, 24}));
}

TEST(ExchangeStorage, OnlyAJumpIsADiscontinuity) {
  // Tile 2 receives from 0 and then from 1; the second payload either follows
  // the first (0x20 + 4 * 8) or leaves a gap.
  const auto receiver = [](std::uint32_t second_address) {
    const auto phase = captured_phase(
        3, std::vector{snapshot_transfer({.source = 0, .destinations = {{2, 0x20}}, .words = 8}),
                       snapshot_transfer(
                           {.source = 1, .destinations = {{2, second_address}}, .words = 4})});
    return std::pair{phase.row_bytes[2], phase.patch_count[2]};
  };
  EXPECT_EQ(receiver(0x40), (std::pair<std::uint64_t, std::uint64_t>{8 + 12 + 8, 1}));
  EXPECT_EQ(receiver(0x44), (std::pair<std::uint64_t, std::uint64_t>{8 + 12 + 12, 2}));
  // Contiguity is not an address order: landing just below is a jump too.
  EXPECT_EQ(receiver(0x10), (std::pair<std::uint64_t, std::uint64_t>{8 + 12 + 12, 2}));
}

TEST(ExchangeStorage, AddressesStayOutOfFingerprints) {
  const auto fingerprints = [](std::uint32_t shift, bool swapped) {
    std::vector<ExchangeScheduleTransfer> transfers{
        snapshot_transfer({.source = 0, .destinations = {{2, 0x20 + shift}}, .words = 8}),
        snapshot_transfer({.source = 1, .destinations = {{2, 0x40 + shift}}, .words = 4})};
    if (swapped)
      std::swap(transfers[0], transfers[1]);
    return captured_phase(3, transfers).fingerprint;
  };
  EXPECT_EQ(fingerprints(0, false), fingerprints(0x1000, false));
  EXPECT_NE(fingerprints(0, false)[2], fingerprints(0, true)[2]);
}

TEST(ExchangeStorage, RepeatedPhaseIsChargedFullThenPatchTableThenPatchList) {
  // Tile 1 only receives: row 20 -> 24 with one patch; tile 0 sends one
  // transfer: row 16 with one patch.
  ExchangeStorageEstimator estimator(3);
  const auto phase =
      problem({snapshot_transfer({.source = 0, .destinations = {{1, 0x80}}, .words = 4})});
  const std::vector<std::uint64_t> expected_rows{16, 24, 8};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(estimator.add_phase(phase), expected_rows);
  // Tile 1: 24 + 16 (12 rounded) + 8 (4 rounded); tile 0: 16 + 16 + 8.
  EXPECT_EQ(estimator.maximum_bytes(), 48u);

  // The same shapes at other addresses share the stored row too.
  ExchangeStorageEstimator relocated(3);
  relocated.add_phase(phase);
  relocated.add_phase(
      problem({snapshot_transfer({.source = 0, .destinations = {{1, 0x4000}}, .words = 4})}));
  EXPECT_EQ(relocated.maximum_bytes(), 40u);
}

TEST(ExchangeStorage, RepeatSenderIsNeverShared) {
  // Tile 0 sends with two source addresses: 16 bytes in every phase, while
  // its receiver shares its row (24, then 16).
  ExchangeStorageEstimator estimator(2);
  const auto phase =
      problem({snapshot_transfer({.source = 0,
                                  .source_addresses = std::vector<std::uint32_t>{0, 16},
                                  .destinations = {{1, 0x80}},
                                  .words = 4})});
  EXPECT_FALSE(captured_phase(2, phase.transfers).shareable[0]);
  EXPECT_TRUE(captured_phase(2, phase.transfers).shareable[1]);
  estimator.add_phase(phase);
  estimator.add_phase(phase);
  estimator.add_phase(phase);
  EXPECT_EQ(estimator.maximum_bytes(), 48u); // tile 0: 3 x 16; tile 1: 24 + 16 + 8
  estimator.add_phase(phase);
  EXPECT_EQ(estimator.maximum_bytes(), 64u); // tile 0 keeps paying 16
}

TEST(ExchangeStorage, IdleTilesPayTheirEmptyRowOnce) {
  ExchangeStorageEstimator estimator(4);
  EXPECT_EQ(estimator.add_phase(problem({})), std::vector<std::uint64_t>(4, 8));
  EXPECT_EQ(estimator.maximum_bytes(), 8u);
  // Tiles 2 and 3 stay idle; their key (0, 8, 0) matches with zero patches.
  estimator.add_phase(
      problem({snapshot_transfer({.source = 0, .destinations = {{1, 0}}, .words = 4})}));
  estimator.add_phase(problem({}));
  estimator.add_phase(problem({}));
  // Tile 1: 8 (idle) + 24 (receive) + 0 + 0 (idle row reused).
  EXPECT_EQ(estimator.maximum_bytes(), 32u);

  ExchangeStorageEstimator only_idle(2);
  for (int i = 0; i < 5; ++i)
    only_idle.add_phase(problem({}));
  EXPECT_EQ(only_idle.maximum_bytes(), 8u);
}

TEST(ExchangeStorage, NoTiles) {
  ExchangeStorageEstimator estimator(0);
  EXPECT_TRUE(estimator.add_phase(problem({})).empty());
  EXPECT_EQ(estimator.maximum_bytes(), 0u);
}

TEST(ExchangeStorage, TilesOutsideTheArraysAreLeftOut) {
  // Sender 5 and destination 9 do not exist on a 2-tile board; tile 1's
  // receive from the missing sender still counts.
  const std::vector<ExchangeScheduleTransfer> transfers{
      snapshot_transfer({.source = 5, .destinations = {{1, 0}, {9, 0}}, .words = 4}),
      snapshot_transfer({.source = 0, .destinations = {{65535, 0}}, .words = 4})};
  const ExchangeStoragePhase phase = captured_phase(2, transfers);
  EXPECT_EQ(phase.row_bytes, (std::vector<std::uint64_t>{16, 20}));
  EXPECT_EQ(phase.patch_count, (std::vector<std::uint64_t>{1, 1}));

  ExchangeStorageEstimator estimator(2);
  EXPECT_EQ(estimator.add_phase(ExchangeScheduleProblem{0, transfers}),
            (std::vector<std::uint64_t>{16, 24}));
  // A phase captured for more tiles than the estimator has, or with a
  // shortened array, is charged for the tiles both hold.
  estimator.add(captured_phase(7, transfers));
  ExchangeStoragePhase shortened(2);
  shortened.shareable.resize(1);
  estimator.add(std::move(shortened));
  // Tile 0: 16 + 16 (reuse) + 8 (the shortened phase's new idle row); tile 1:
  // 24 + 16, left out of the shortened phase (it would have been 48).
  EXPECT_EQ(estimator.maximum_bytes(), 40u);
}

} // namespace
} // namespace vexa_codegen::estimate
