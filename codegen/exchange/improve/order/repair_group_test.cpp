#include "codegen/exchange/improve/order/repair_group.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/transfers.hpp"

namespace vexa_codegen::exchange::order {
namespace {

using test::pending_transfer;

// One group: transfers 0..3 from tile 0 to tile 1 at 0x100, 0x200, 0x300 and
// 0x400, at incumbent positions 0..3 in buckets of two. Transfer 0 is in the
// neighborhood.
class RepairGroupBest : public ::testing::Test {
protected:
  RepairGroupBest() {
    for (std::uint32_t t = 0; t < 4; ++t)
      transfers.push_back(pending_transfer({.source = 0,
                                            .source_addresses = {0x1000 + 0x40 * t},
                                            .destinations = {{1, 0x100 * (t + 1)}},
                                            .words = 4}));
    state.transfers = transfers;
    state.send_free = {0, 0};
    state.receive_free = {0, 0};
    state.receive_continuation = {std::nullopt, std::nullopt};
    state.remaining_work = {16, 16};
    state.position = {0, 1, 2, 3};
    state.in_neighborhood = {true, false, false, false};
    state.bucket_width = 2;
    for (std::uint32_t t = 0; t < 4; ++t)
      group.by_destination[{1, 0x100 * (t + 1)}].push_back(t);
  }

  void make_ready(std::initializer_list<std::uint32_t> members) {
    for (const std::uint32_t t : members)
      group.ready.insert(static_ready_key(t, state));
  }

  RepairReady broader_record(std::uint32_t t) const {
    RepairReady record = repair_ready(t, state);
    record.strict_bucket = 0;
    return record;
  }

  std::vector<PendingTransfer> transfers;
  RepairState state;
  RepairGroup group;
};

TEST_F(RepairGroupBest, NothingWhenNoMemberIsReady) {
  EXPECT_EQ(group.best(state, RepairScope::Broader), std::nullopt);
  EXPECT_EQ(group.best(state, RepairScope::Local), std::nullopt);
}

TEST_F(RepairGroupBest, WithoutAContinuationThePreferredMemberItself) {
  make_ready({3, 2, 0, 1});
  EXPECT_EQ(group.best(state, RepairScope::Broader), broader_record(0));
  EXPECT_EQ(group.best(state, RepairScope::Local), repair_ready(0, state));
  // A continuation elsewhere on the tile changes nothing.
  state.receive_continuation[1] = 0x180;
  EXPECT_EQ(group.best(state, RepairScope::Broader), broader_record(0));
}

TEST_F(RepairGroupBest, AContinuingMemberOfTheSameBucketOvertakesTheNeighborhood) {
  make_ready({0, 1, 2});
  state.receive_continuation[1] = 0x200; // where transfer 1 lands
  EXPECT_EQ(group.best(state, RepairScope::Broader), broader_record(1));
  EXPECT_EQ(group.best(state, RepairScope::Broader)->continued_destinations, 1u);
  EXPECT_EQ(group.best(state, RepairScope::Local), repair_ready(1, state));
}

TEST_F(RepairGroupBest, CandidatesFromAnotherBucketOrNotReadyAreSkipped) {
  make_ready({0, 2});
  // Transfer 2 continues the stream but sits in bucket 1.
  state.receive_continuation[1] = 0x300;
  EXPECT_EQ(group.best(state, RepairScope::Broader), broader_record(0));
  // Transfer 1 continues it but is not ready (or already scheduled).
  state.receive_continuation[1] = 0x200;
  EXPECT_EQ(group.best(state, RepairScope::Broader), broader_record(0));
}

TEST_F(RepairGroupBest, ALoneReadyMemberIsItsOwnBestUntilAContinuingMemberIsReady) {
  // Transfer 1 continues the stream from the same bucket but is not ready.
  make_ready({0});
  state.receive_continuation[1] = 0x200;
  EXPECT_EQ(group.best(state, RepairScope::Broader), broader_record(0));
  EXPECT_EQ(group.best(state, RepairScope::Local), repair_ready(0, state));
  make_ready({1});
  EXPECT_EQ(group.best(state, RepairScope::Broader), broader_record(1));
}

// Two single-member groups: transfer 0 in bucket 0 whose source is busy until
// cycle 10, transfer 1 in bucket 1 ready at once.
TEST(RepairGroupModes, BroaderPrefersTheEarlierReadyLocalTheSmallerBucket) {
  const std::vector<PendingTransfer> transfers = {
      pending_transfer(
          {.source = 0, .source_addresses = {0x100}, .destinations = {{1, 0x100}}, .words = 4}),
      pending_transfer(
          {.source = 2, .source_addresses = {0x100}, .destinations = {{3, 0x100}}, .words = 4})};
  RepairState state;
  state.transfers = transfers;
  state.send_free = {10, 0, 0, 0};
  state.receive_free = {0, 0, 0, 0};
  state.receive_continuation.assign(4, std::nullopt);
  state.remaining_work = {4, 4, 4, 4};
  state.position = {0, 3};
  state.in_neighborhood = {false, false};
  state.bucket_width = 2;
  RepairGroup early_bucket;
  early_bucket.ready.insert(static_ready_key(0, state));
  RepairGroup early_ready;
  early_ready.ready.insert(static_ready_key(1, state));

  EXPECT_GT(*early_ready.best(state, RepairScope::Broader),
            *early_bucket.best(state, RepairScope::Broader));
  EXPECT_GT(*early_bucket.best(state, RepairScope::Local),
            *early_ready.best(state, RepairScope::Local));
}

} // namespace
} // namespace vexa_codegen::exchange::order
