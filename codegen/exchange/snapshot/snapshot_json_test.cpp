/*
 * Checks the JSON form of the snapshot records through its public functions. The compact writer's
 * exact text and its read-back are compared, then the reader's acceptance of array-form records,
 * unknown keys and both width forms, and its exact error messages with line and column. File tests
 * cover an open failure, a write-read round trip, and an error deep in a text of over ten
 * megabytes, where line numbers must still count every earlier line.
 */
#include "codegen/exchange/snapshot/snapshot_json.hpp"

#include <gtest/gtest.h>

namespace vexa_codegen::exchange {
namespace {

// Gives `(parsed)` on success, so an input that should fail shows up as a string mismatch naming
// that input.
std::string error_of(std::string_view json) {
  auto parsed = parse_snapshot(json);
  return parsed ? std::string("(parsed)") : parsed.error();
}

// Phase 7 has two transfers covering both widths, with destinations out of tile order (2 then 1)
// to check that order is kept; phase 2 has no transfers, so an empty array is written.
ExchangeScheduleSnapshot sample() {
  ExchangeScheduleSnapshot snapshot{3, 4, {}};
  snapshot.phases.push_back(
      {7,
       {{0, {0x100, 0x200}, {{2, 0x40}, {1, 0x80}}, 4, ExchangeItemWidth::Word32},
        {3, {0x800}, {{0, 0x1000}}, 2, ExchangeItemWidth::Paired64}}});
  snapshot.phases.push_back({2, {}});
  return snapshot;
}

TEST(SnapshotJson, WritesCompactJsonInKeyOrderAndReadsItBack) {
  const auto snapshot = sample();
  const std::string json = snapshot_to_json(snapshot);
  // Hex addresses appear in decimal: 0x100 is 256, 0x800 is 2048 and 0x1000 is 4096. Widths are
  // written as their names.
  EXPECT_EQ(json,
            R"({"schema_version":3,"tile_count":4,"phases":[{"phase":7,"transfers":[)"
            R"({"source":0,"source_addresses":[256,512],"destinations":[{"tile":2,"address":64},)"
            R"({"tile":1,"address":128}],"words":4,"width":"Word32"},)"
            R"({"source":3,"source_addresses":[2048],"destinations":[{"tile":0,"address":4096}],)"
            R"("words":2,"width":"Paired64"}]},{"phase":2,"transfers":[]}]})");
  auto read = parse_snapshot(json);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, snapshot);
}

TEST(SnapshotJson, AcceptsArraysOfFieldsExtraKeysAndBothWidthForms) {
  // Mixes forms in one text: an unknown `comment` key with a nested value is skipped, the phase,
  // its transfer and the destination are arrays in field order, and the width uses the object
  // form.
  auto read = parse_snapshot(R"( {"comment": {"nested": [1, "x", null]}, "schema_version": 3,
      "tile_count": 2, "phases": [[5, [[1, [0], [[0, 8]], 1, {"Paired64": null}]]]]} )");
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->phases.size(), 1u);
  const auto &transfer = read->phases[0].transfers.at(0);
  EXPECT_EQ(transfer.source, 1);
  EXPECT_EQ(transfer.destinations.at(0), (ExchangeScheduleDestination{0, 8}));
  EXPECT_EQ(transfer.width, ExchangeItemWidth::Paired64);
}

TEST(SnapshotJson, ReaderErrorsNameTheProblemAndItsPosition) {
  const std::string transfer_head = R"({"schema_version":3,"tile_count":2,"phases":[{"phase":1,)"
                                    R"("transfers":[)";
  struct Case {
    std::string json;
    std::string error;
  };
  // The missing-field case is reported at column 127, just past the transfer's closing brace,
  // because missing keys are checked once the whole object has been read. The duplicate case
  // points at column 38, the value after the repeated key.
  const Case cases[] = {
      {transfer_head + R"({"source":0,"destinations":[],"words":1,"width":"Word32"}]}]})",
       "missing field `source_addresses` at line 1 column 127"},
      {R"({"schema_version":3,"schema_version":3,"tile_count":1,"phases":[]})",
       "duplicate field `schema_version` at line 1 column 38"},
      {R"({"schema_version":3,"tile_count":70000,"phases":[]})",
       "invalid value: integer `70000`, expected u16 at line 1 column 39"},
      {R"({"schema_version":-1,"tile_count":1,"phases":[]})",
       "invalid value: integer `-1`, expected u32 at line 1 column 19"},
      {R"({"schema_version":1.5,"tile_count":1,"phases":[]})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 19"},
      {R"({"schema_version":4294967296,"tile_count":1,"phases":[]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 29"},
      {R"({"schema_version":"3","tile_count":1,"phases":[]})",
       "invalid type: string \"3\", expected u32 at line 1 column 22"},
      {transfer_head + R"({"source":0,"source_addresses":[0],"destinations":[],"words":1,)"
                       R"("width":"word32"}]}]})",
       "unknown variant `word32`, expected `Word32` or `Paired64` at line 1 column 149"},
      {R"({"schema_version":3,"tile_count":1,"phases":[[1]]})",
       "invalid length 1, expected struct ExchangeScheduleProblem with 2 elements at line 1 "
       "column 49"},
      {R"([3, 1])", "invalid length 2, expected struct ExchangeScheduleSnapshot with 3 elements at "
                    "line 1 column 7"},
      {"{\"schema_version\":3,\"tile_count\":1,\n\"phases\":[]} x",
       "trailing characters at line 2 column 14"},
      {R"(7)", "invalid type: `7`, expected struct ExchangeScheduleSnapshot at line 1 column 1"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(error_of(c.json), c.error) << c.json;
}

// 3e0 is a whole number, so it is accepted for a u32 field and reads as 3.
TEST(SnapshotJson, WholeNumbersWrittenWithAnExponentAreIntegers) {
  auto read = parse_snapshot(R"({"schema_version":3e0,"tile_count":1,"phases":[]})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->schema_version, 3u);
}

// On Linux a missing path fails with ENOENT, errno 2, and os_error_text appends that number to
// strerror's text.
TEST(SnapshotFile, OpenFailureIsTheOperatingSystemError) {
  auto read = read_snapshot_file("/nonexistent/snapshot.json");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().stage, SnapshotReadError::Stage::Open);
  EXPECT_EQ(read.error().cause, "No such file or directory (os error 2)");
}

TEST(SnapshotFile, WrittenFileReadsBackEqual) {
  const auto path = std::filesystem::path(testing::TempDir()) / "snapshot_roundtrip.json";
  ASSERT_TRUE(write_snapshot_file(path, sample()));
  auto read = read_snapshot_file(path);
  ASSERT_TRUE(read) << read.error().cause;
  EXPECT_EQ(*read, sample());
  std::filesystem::remove(path);
}

TEST(SnapshotFile, ErrorPositionsStayExactDeepIntoALargeFile) {
  // Well past the point where the reader hands early pages of the text back
  // to the system; the line count must still include them.
  constexpr int transfers = 100000;
  std::string json = "{\"schema_version\": 3,\n \"tile_count\": 2,\n \"phases\": [{\"phase\": 1, "
                     "\"transfers\": [\n";
  for (int i = 0; i < transfers; ++i)
    json += R"(  {"source": 0, "source_addresses": [0], "destinations": [{"tile": 1, )"
            R"("address": 0}], "words": 1, "width": "Word32"},)"
            "\n";
  json += R"(  {"source": 0, "source_addresses": [0], "destinations": [], "words": 1, "width": 7})";
  json += "\n]}]}";
  const auto path = std::filesystem::path(testing::TempDir()) / "snapshot_large_error.json";
  {
    // Binary mode writes each newline as one byte, so the file's lines are exactly those of the
    // string.
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(json.data(), 1, json.size(), file);
    std::fclose(file);
  }
  auto read = read_snapshot_file(path);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().stage, SnapshotReadError::Stage::Parse);
  EXPECT_EQ(read.error().cause,
            "invalid type: number `7`, expected enum ExchangeItemWidth at line 100004 column 83");
  std::filesystem::remove(path);
}

} // namespace
} // namespace vexa_codegen::exchange
