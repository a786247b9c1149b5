// The bench under input and output faults, through the built binary: a
// snapshot path that is a folder, missing, empty or cut short anywhere in its
// structure, and a selected snapshot written to a full device, into a missing
// folder or past the file-size limit. Every case ends with the bench's exact
// error and exit status, and a file already at the output path keeps its
// bytes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codegen/exchange/snapshot/snapshot_json.hpp"
#include "tests/run_binary.hpp"

namespace replaykit_tests {
namespace {

namespace fs = std::filesystem;

// A fresh, empty folder for one test.
std::string fresh_folder(const std::string &name) {
  const std::string folder = temp_path(name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::string parse_failure(const std::string &path, const std::string &cause) {
  return "Error: parse " + path + "\n\nCaused by:\n    " + cause + "\n";
}

TEST(SnapshotInputFault, UnreadablePathsReportTheOperatingSystemError) {
  const std::string folder = fresh_folder("input_faults");
  const std::string missing = folder + "/missing.json";
  const std::string empty = write_temp("empty.json", "");
  struct Case {
    std::string path;
    std::string err;
  };
  const Case cases[] = {
      {folder, parse_failure(folder, "Is a directory (os error 21)")},
      {missing,
       "Error: open " + missing + "\n\nCaused by:\n    No such file or directory (os error 2)\n"},
      {empty, parse_failure(empty, "Empty: no JSON found at line 1 column 1")},
  };
  for (const auto &c : cases) {
    const auto result = run_replaykit({c.path});
    EXPECT_EQ(result.status, 1) << c.path;
    EXPECT_EQ(result.out, "") << c.path;
    EXPECT_EQ(result.err, c.err) << c.path;
  }
}

// A small compact snapshot with every kind of record and value.
const std::string small_snapshot =
    R"({"schema_version":3,"tile_count":4,"phases":[{"phase":2,"transfers":[{"source":0,)"
    R"("source_addresses":[0,64],"destinations":[{"tile":1,"address":128}],"words":4,)"
    R"("width":"Word32"}]}]})";

TEST(SnapshotInputFault, TruncationsAtStructuralPositionsNameTheReaderError) {
  // A cut right after each structural character, where the reader stands
  // between two tokens, and right before it, where a token is unfinished.
  // The reader sees the cut before it reads any record: an unclosed string
  // is reported at the document's start, unbalanced brackets where the text
  // ends.
  const std::string unclosed = "A string is opened, but never closed. at line 1 column 1";
  const std::string improper = "The JSON document has an improper structure: missing or "
                               "superfluous commas, braces, missing keys, etc. at line 1 column ";
  const std::pair<std::size_t, std::string> named[] = {
      {1, improper + "2"},   {2, unclosed},         {25, unclosed},
      {18, improper + "19"}, {19, improper + "20"}, {small_snapshot.size() - 1, improper + "180"},
  };
  for (const auto &[length, cause] : named) {
    const std::string path = write_temp("truncated.json", small_snapshot.substr(0, length));
    const auto result = run_replaykit({path});
    EXPECT_EQ(result.err, parse_failure(path, cause)) << length;
  }

  for (std::size_t at = 0; at < small_snapshot.size(); ++at) {
    if (std::string_view("{}[]:,\"").find(small_snapshot[at]) == std::string_view::npos)
      continue;
    for (const std::size_t length : {at, at + 1}) {
      if (length == small_snapshot.size())
        continue;
      const std::string prefix = small_snapshot.substr(0, length);
      const auto expected = vexa_codegen::exchange::parse_snapshot(prefix);
      ASSERT_FALSE(expected.has_value()) << prefix;
      ASSERT_FALSE(expected.error().empty()) << prefix;
      const std::string path = write_temp("truncated.json", prefix);
      const auto result = run_replaykit({path, "--footprint-only"});
      EXPECT_EQ(result.status, 1) << prefix;
      EXPECT_EQ(result.out, "") << prefix;
      EXPECT_EQ(result.err, parse_failure(path, expected.error())) << prefix;
    }
  }
}

// One phase of `count` transfers around a ring of 8 tiles: about 100 bytes
// of selected snapshot per transfer.
std::string ring_snapshot(int count) {
  std::string transfers;
  for (int i = 0; i < count; ++i)
    transfers += fmt::format(R"({}{{"source":{},"source_addresses":[{}],)"
                             R"("destinations":[{{"tile":{},"address":{}}}],"words":4,)"
                             R"("width":"Word32"}})",
                             i == 0 ? "" : ",", i % 8, 256 * i, (i + 1) % 8, 65536 + 256 * i);
  return R"({"schema_version":3,"tile_count":8,"phases":[{"phase":1,"transfers":[)" + transfers +
         "]}]}";
}

struct WriteFault {
  std::string name;
  std::string target;
  // A shell prefix that limits the run, empty for none.
  std::string limit;
  std::string err;
};

// What a listing and a failure show of a fault: its name and how it is made,
// never the bytes of the record.
void PrintTo(const WriteFault &fault, std::ostream *out) {
  *out << fault.name << " (";
  if (!fault.target.empty())
    *out << "target " << fault.target;
  else
    *out << "limit " << fault.limit;
  *out << ")";
}

class SelectedSnapshotWriteFault : public testing::TestWithParam<WriteFault> {};

TEST_P(SelectedSnapshotWriteFault, EndsTheRunAndLeavesAnExistingFileAlone) {
  const WriteFault &fault = GetParam();
  const std::string snapshot = write_temp("ring.json", ring_snapshot(24));
  const std::string folder = fresh_folder("write_fault_" + fault.name);
  const std::string target = fault.target.empty() ? folder + "/selected.json" : fault.target;
  const std::string previous = "the previous selection\n";
  const bool keeps_a_file = target.starts_with(folder);
  if (keeps_a_file)
    std::ofstream(target, std::ios::binary) << previous;

  const std::vector<std::string> bench_args{snapshot, "--select-widths",
                                            "--write-selected-snapshot", target};
  ProcessResult result;
  if (fault.limit.empty()) {
    result = run_replaykit(bench_args);
  } else {
    std::vector<std::string> args{"-c", fault.limit + "; exec \"$0\" \"$@\"", REPLAYKIT_BINARY};
    args.insert(args.end(), bench_args.begin(), bench_args.end());
    result = run_process("/bin/sh", args);
  }

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, fault.err);
  // The phase's report line came before the write; the closing lines never
  // come.
  EXPECT_NE(result.out.find("phase=1 transfers=24 "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("estimatedMaximumTableBytes="), std::string::npos) << result.out;
  if (keeps_a_file) {
    EXPECT_EQ(file_contents(target), previous);
    // Nothing of the failed write is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    IoFaults, SelectedSnapshotWriteFault,
    testing::Values(WriteFault{"full_device", "/dev/full", "",
                               "Error: No space left on device (os error 28)\n"},
                    WriteFault{"missing_folder", "/nonexistent-replaykit-folder/selected.json", "",
                               "Error: No such file or directory (os error 2)\n"},
                    // Two 512-byte blocks: room for the report lines on standard output,
                    // not for the 24 transfers' selected snapshot. SIGXFSZ is ignored so
                    // that the write fails instead of killing the bench.
                    WriteFault{"file_size_limit", "", "ulimit -f 2; trap '' XFSZ",
                               "Error: File too large (os error 27)\n"}),
    [](const testing::TestParamInfo<WriteFault> &info) { return info.param.name; });

} // namespace
} // namespace replaykit_tests
