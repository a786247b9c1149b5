// The snapshot file reader with windows small enough that every transfer,
// string and bracket of the fixtures meets a window boundary somewhere: it
// must read what the whole-document reader reads, and fail exactly as it
// fails, error position included.
#include <filesystem>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codegen/exchange/snapshot/snapshot_json.hpp"

namespace vexa_codegen::exchange {
namespace {

// A file in memory that the reader opens by path like any snapshot; the
// damage test rewrites it thousands of times.
class MemoryFile {
public:
  MemoryFile() : fd_(::memfd_create("snapshot", MFD_CLOEXEC)) {}
  MemoryFile(const MemoryFile &) = delete;
  MemoryFile &operator=(const MemoryFile &) = delete;
  ~MemoryFile() { ::close(fd_); }

  std::filesystem::path hold(std::string_view text) const {
    EXPECT_EQ(::ftruncate(fd_, 0), 0);
    EXPECT_EQ(::pwrite(fd_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    return "/proc/self/fd/" + std::to_string(fd_);
  }

private:
  int fd_;
};

// Three phases over lines of their own, with transfers in both record forms
// and both width forms, unknown keys whose strings hold brackets, commas,
// escaped quotes and backslashes, and text beyond ASCII.
std::string varied_snapshot() {
  std::string transfers;
  for (int i = 0; i < 12; ++i) {
    if (i > 0)
      transfers += i % 3 == 0 ? ",\n  " : ",";
    if (i % 4 == 3)
      transfers += fmt::format(R"([{}, [{}, {}], [[{}, {}], [2, 4]], {}, {{"Paired64": null}}])",
                               i % 4, 64 * i, 128 * i, (i + 1) % 4, 16 * i, i + 1);
    else
      transfers +=
          fmt::format(R"({{"source":{},"note":"]}},{{\"x\":[\\\"é","source_addresses":[{}],)"
                      R"("destinations":[{{"tile":{},"address":{}}},{{"tile":3,"address":{}}}],)"
                      R"("words":{},"width":"Word32","extra":{{"deep":[[1],{{"]":"["}}]}}}})",
                      i % 4, 32 * i, (i + 2) % 4, 8 * i, 4 * i, i + 2);
  }
  return "{\"tile_count\": 4,\n \"phases\": [\n {\"phase\": 1, \"transfers\": [\n  " + transfers +
         "\n ]},\n {\"transfers\": [], \"phase\": 2},\n {\"phase\": 3, \"transfers\": [" +
         transfers + "]}\n ],\n \"schema_version\": 3\n}\n";
}

// Phases of transfers in the plain form, as the writer and the generator lay
// them out and with whitespace everywhere, around one record given as an
// array that only the On-Demand reader takes.
std::string plain_snapshot() {
  std::string transfers;
  for (int i = 0; i < 6; ++i) {
    if (i > 0)
      transfers += i % 2 == 0 ? ",\n  " : ",";
    if (i == 3)
      transfers += R"([1, [8], [[2, 24]], 2, "Word32"])";
    else if (i % 2 == 0)
      transfers += fmt::format(R"({{"source":{},"source_addresses":[{},{}],"destinations":)"
                               R"([{{"tile":{},"address":{}}}],"words":{},"width":"Word32"}})",
                               i % 4, 16 * i, 32 * i, (i + 1) % 4, 8 * i, i + 1);
    else
      transfers += fmt::format("{{ \"width\" : \"Paired64\",\n   \"words\" : {}, "
                               "\"destinations\" : [ {{ \"address\": {}, \"tile\": {} }} ], "
                               "\"source_addresses\" : [ ], \"source\" : {} }}",
                               2 * i, 4 * i, (i + 2) % 4, i % 4);
  }
  return "{\"schema_version\":3,\"tile_count\":4,\"phases\":[{\"phase\":0,\"transfers\":[" +
         transfers + "]},{\"phase\":1,\"transfers\":[" + transfers + "]}]}";
}

// Every window, from a byte to the usual size, must read what the whole
// document gives.
void expect_read_as_whole_document_whatever_the_window(const std::string &text,
                                                       const ExchangeScheduleSnapshot &whole) {
  const MemoryFile file;
  const auto path = file.hold(text);
  for (const std::size_t bytes : {1, 2, 5, 16, 61, 200, 1000, 1 << 20}) {
    const auto read = read_snapshot_file(path, {.bytes = bytes});
    ASSERT_TRUE(read) << bytes << ": " << read.error().cause;
    EXPECT_EQ(*read, whole) << bytes;
  }
}

TEST(StreamedSnapshotRead, ReadsWhatTheWholeDocumentGivesWhateverTheWindow) {
  const std::string text = varied_snapshot();
  const auto whole = parse_snapshot(text);
  ASSERT_TRUE(whole) << whole.error();
  ASSERT_EQ(whole->phases.size(), 3u);
  ASSERT_EQ(whole->phases[2].transfers.size(), 12u);
  expect_read_as_whole_document_whatever_the_window(text, *whole);
}

TEST(StreamedSnapshotRead, ReadsPlainTransfersAsTheWholeDocumentWhateverTheWindow) {
  const std::string text = plain_snapshot();
  const auto whole = parse_snapshot(text);
  ASSERT_TRUE(whole) << whole.error();
  ASSERT_EQ(whole->phases.size(), 2u);
  ASSERT_EQ(whole->phases[1].transfers.size(), 6u);
  EXPECT_EQ(whole->phases[1].transfers[5].width, ExchangeItemWidth::Paired64);
  expect_read_as_whole_document_whatever_the_window(text, *whole);
}

// Cuts `text` short, replaces and removes one byte at every `step` bytes:
// the windowed read must give what the whole document gives, or fail as it
// fails.
void expect_every_damage_read_as_whole_document(const std::string &text, std::size_t step) {
  const MemoryFile file;
  const auto expect_same = [&](const std::string &damaged, const std::string &what) {
    const auto whole = parse_snapshot(damaged);
    const auto path = file.hold(damaged);
    for (const std::size_t bytes : {3, 40}) {
      const auto read = read_snapshot_file(path, {.bytes = bytes});
      if (whole) {
        ASSERT_TRUE(read) << what << ", window " << bytes << ": " << read.error().cause;
        EXPECT_EQ(*read, *whole) << what << ", window " << bytes;
      } else {
        ASSERT_FALSE(read) << what << ", window " << bytes;
        EXPECT_EQ(read.error().cause, whole.error()) << what << ", window " << bytes;
      }
    }
  };
  for (std::size_t at = 0; at < text.size(); at += step) {
    expect_same(text.substr(0, at), fmt::format("cut at {}", at));
    for (const char replacement : {'"', '\\', ']', ',', '7', '\x01'}) {
      std::string damaged = text;
      damaged[at] = replacement;
      expect_same(damaged, fmt::format("byte {} made {:#x}", at, int{replacement}));
    }
    std::string shortened = text;
    shortened.erase(at, 1);
    expect_same(shortened, fmt::format("byte {} removed", at));
  }
}

TEST(StreamedSnapshotRead, FailsAsTheWholeDocumentDoesWhereverTheTextIsCutOrDamaged) {
  expect_every_damage_read_as_whole_document(varied_snapshot(), 4);
}

TEST(StreamedSnapshotRead, FailsAsTheWholeDocumentDoesWhereverPlainTransfersAreCutOrDamaged) {
  expect_every_damage_read_as_whole_document(plain_snapshot(), 1);
}

TEST(StreamedSnapshotRead, ErrorsInLaterWindowsKeepTheirLineAndColumn) {
  // The fault lies thousands of windows in; the string before it holds
  // brackets and escaped quotes that straddle window boundaries.
  std::string json = "{\"schema_version\": 3,\n \"tile_count\": 2,\n \"phases\": [{\"phase\": 1, "
                     "\"transfers\": []},\n {\"phase\": 2, \"transfers\": [\n";
  for (int i = 0; i < 2000; ++i)
    json += R"(  {"source": 1, "source_addresses": [0], "destinations": [{"tile": 0, )"
            R"("address": 0}], "words": 1, "width": "Word32"},)"
            "\n";
  json += R"(  {"note": "[{\"]\"}],", "source": 0, "source_addresses": [0], "destinations": [],)"
          R"( "words": -1, "width": "Word32"})";
  json += "\n]}]}";
  const MemoryFile file;
  const auto path = file.hold(json);
  const std::string expected = "invalid value: integer `-1`, expected u32 at line 2005 column 93";
  ASSERT_EQ(parse_snapshot(json).error(), expected);
  for (const std::size_t bytes : {7, 64, 4096}) {
    const auto read = read_snapshot_file(path, {.bytes = bytes});
    ASSERT_FALSE(read) << bytes;
    EXPECT_EQ(read.error().stage, SnapshotReadError::Stage::Parse);
    EXPECT_EQ(read.error().cause, expected) << bytes;
  }
}

} // namespace
} // namespace vexa_codegen::exchange
