// Malformed snapshots are rejected with their exact message before anything
// is printed on standard output.
#include <gtest/gtest.h>

#include "tests/run_binary.hpp"

namespace replaykit_tests {
namespace {

// A 4-tile snapshot whose phase 2 holds the given transfer objects.
std::string snapshot_with(const std::string &transfers, std::uint32_t tile_count = 4) {
  // Builds a snapshot with exactly one phase, numbered 2. `transfers` is spliced in verbatim, so
  // callers pass comma-separated transfer objects. `tile_count` is written as a bare number.
  return R"({"schema_version":3,"tile_count":)" + std::to_string(tile_count) +
         R"(,"phases":[{"phase":2,"transfers":[)" + transfers + "]}]}";
}

// Each argument is raw JSON text. `sources` and `destinations` go inside brackets, so an empty
// string yields an empty array. Only `width` is quoted.
std::string transfer(const std::string &source, const std::string &sources,
                     const std::string &destinations, const std::string &words,
                     const std::string &width = "Word32") {
  return R"({"source":)" + source + R"(,"source_addresses":[)" + sources + R"(],"destinations":[)" +
         destinations + R"(],"words":)" + words + R"(,"width":")" + width + R"("})";
}

std::string destination(const std::string &tile, const std::string &address) {
  return R"({"tile":)" + tile + R"(,"address":)" + address + "}";
}

// A valid transfer placed first in every rejection case, so the faulty transfer sits at index 1
// and its message matches `prefix`.
const std::string good = transfer("0", "0", destination("1", "0"), "4");

struct Case {
  std::string json;
  std::string message; // the full standard error text
};

// Runs with `--footprint-only`. A rejection must exit with status 1, print nothing on standard
// output, and put exactly the message and one newline on standard error. The JSON is attached to
// any failing expectation.
void expect_rejected(const Case &c) {
  const auto result = run_replaykit({write_temp("invalid.json", c.json), "--footprint-only"});
  EXPECT_EQ(result.status, 1) << c.json;
  EXPECT_EQ(result.out, "") << c.json;
  EXPECT_EQ(result.err, c.message + "\n") << c.json;
}

// The index 1 follows from `good` always preceding the faulty transfer in `cases`.
const std::string prefix = "Error: invalid exchange-schedule snapshot: phase 2 transfer 1 ";

TEST(SnapshotValidation, TransferChecksReportTheirMessages) {
  // The destination cases show that tile 0, the source, is refused when it is the only destination
  // at 65536, and also when it follows tile 1 at address 64. A repeated tile 1 is refused too. The
  // last case starts 16 bytes below 2^32, and its message carries no phase or transfer prefix.
  const Case cases[] = {
      {snapshot_with(good + "," + transfer("4", "0", destination("1", "0"), "4")),
       prefix + "has source tile 4 outside 0..4"},
      {snapshot_with(good + "," + transfer("0", "0", destination("4", "0"), "4")),
       prefix + "has invalid destination tile 4"},
      {snapshot_with(good + "," + transfer("0", "0", destination("1", "0"), "0")),
       prefix + "has invalid word count 0"},
      {snapshot_with(good + "," + transfer("0", "0", destination("1", "0"), "4149")),
       prefix + "has invalid word count 4149"},
      {snapshot_with(good + "," + transfer("0", "0", destination("1", "0"), "3", "Paired64")),
       prefix + "has invalid 3-word paired payload"},
      {snapshot_with(good + "," + transfer("0", "0,6", destination("1", "0"), "4")),
       prefix + "has unaligned source address 0x6"},
      {snapshot_with(good + "," + transfer("0", "4", destination("1", "0"), "4", "Paired64")),
       prefix + "has unaligned source address 0x4"},
      {snapshot_with(good + "," + transfer("0", "0", destination("1", "4"), "4", "Paired64")),
       prefix + "has unaligned destination address 0x4"},
      {snapshot_with(good + "," + transfer("0", "", destination("1", "0"), "4")),
       prefix + "has no source addresses"},
      {snapshot_with(good + "," + transfer("0", "0", "", "4")), prefix + "has no destinations"},
      {snapshot_with(good + "," +
                     transfer("0", "0", destination("1", "0") + "," + destination("1", "64"), "4")),
       prefix + "has invalid destination tile 1"},
      {snapshot_with(good + "," + transfer("0", "0", destination("0", "65536"), "4")),
       prefix + "has invalid destination tile 0"},
      {snapshot_with(good + "," +
                     transfer("0", "0", destination("1", "0") + "," + destination("0", "64"), "4")),
       prefix + "has invalid destination tile 0"},
      {snapshot_with(good + "," + transfer("0", "4294967280", destination("1", "0"), "8")),
       "Error: exchange address arithmetic overflowed"},
  };
  // Each case is a separate run of the binary on its own temporary file.
  for (const auto &c : cases)
    expect_rejected(c);
}

TEST(SnapshotValidation, MulticastLoopbackIntoAnotherMemoryElementIsAccepted) {
  // The loopback at 65536 is accepted here, beside a destination on tile 1. The same destination
  // alone was rejected in `cases`, and so was one at address 64 beside tile 1.
  const std::string json = snapshot_with(
      transfer("0", "0", destination("1", "0") + "," + destination("0", "65536"), "4"));
  const auto result = run_replaykit({write_temp("loopback.json", json), "--footprint-only"});
  // On failure the binary's standard error is shown.
  EXPECT_EQ(result.status, 0) << result.err;
}

// Transfers are validated phase by phase in input order. A fault in the first phase wins over the
// later duplicate. When the fault lies in the duplicate phase, the duplicate is reported and that
// phase's transfers are never reached.
TEST(SnapshotValidation, AnEarlierFaultyTransferIsReportedBeforeALaterDuplicatePhase) {
  // Empty destinations, which the checks above reject with "has no destinations".
  const std::string faulty = transfer("0", "0", "", "4");
  expect_rejected({R"({"schema_version":3,"tile_count":4,"phases":[{"phase":2,"transfers":[)" +
                       faulty + R"(]},{"phase":2,"transfers":[]}]})",
                   "Error: invalid exchange-schedule snapshot: phase 2 transfer 0 has no "
                   "destinations"});
  expect_rejected({R"({"schema_version":3,"tile_count":4,"phases":[{"phase":2,"transfers":[]},)"
                   R"({"phase":2,"transfers":[)" +
                       faulty + "]}]}",
                   "Error: invalid exchange-schedule snapshot: duplicate phase 2"});
}

TEST(SnapshotValidation, PairedTransferFromALastOddTileHasNoPartnerInThePhase) {
  // Three tiles, so source tile 2 is the last one. Paired64 with 2 words passes the transfer
  // checks, and the failure is reported as a logical-tile range error without the transfer prefix.
  const std::string json =
      snapshot_with(transfer("2", "0", destination("0", "0"), "2", "Paired64"), 3);
  expect_rejected({json, "Error: logical tile 2 is out of range"});
}

} // namespace
} // namespace replaykit_tests
