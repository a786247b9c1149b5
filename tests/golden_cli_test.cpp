// The bench against golden runs computed independently of this code, kept in
// the shared folder beside the repository (../shared/golden; the tests skip
// when it is absent). Each case is a snapshot, its arguments and the complete
// expected output with durations masked. Cases whose arguments the bench
// runs in full are compared line for line; for the others the options that
// only add slack or dump lines are left out and the report lines alone are
// compared, which still pins their schedules and program fingerprints.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/output_lines.hpp"
#include "tests/run_binary.hpp"

namespace replaykit_tests {
namespace {

const std::filesystem::path golden_dir =
    std::filesystem::path(REPLAYKIT_SOURCE_DIR).parent_path() / "shared" / "golden";

std::string read_text(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string masked(const std::string &text) {
  static const std::regex duration(R"(([A-Za-z][A-Za-z0-9]*Ms)=\d+\.\d{3})");
  return std::regex_replace(text, duration, "$1=X.XXX");
}

// The case's arguments, one per line, without `dropped` options and their
// values.
std::vector<std::string> case_arguments(const std::string &name,
                                        const std::vector<std::string> &dropped) {
  std::vector<std::string> args{(golden_dir / (name + ".json")).string()};
  std::istringstream lines(read_text(golden_dir / (name + ".args")));
  std::string arg;
  bool skip_value = false;
  while (std::getline(lines, arg)) {
    if (arg.empty())
      continue;
    if (skip_value) {
      skip_value = false;
      continue;
    }
    if (std::find(dropped.begin(), dropped.end(), arg) != dropped.end()) {
      skip_value = arg == "--dump-tile";
      continue;
    }
    args.push_back(arg);
  }
  return args;
}

bool is_report_line(const std::string &line) {
  return line.starts_with("phase=") && line.find(" transfers=") != std::string::npos;
}

std::vector<std::string> report_lines_of(const std::string &text) {
  std::vector<std::string> lines;
  for (const std::string &line : output_lines(text))
    if (is_report_line(line))
      lines.push_back(line);
  return lines;
}

class GoldenRun : public testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    if (!std::filesystem::exists(golden_dir / (GetParam() + ".expected")))
      GTEST_SKIP() << "no golden case at " << golden_dir;
  }
};

// Everything after the header line: the header names the snapshot path as
// given, which differs from the golden run's.
TEST_P(GoldenRun, WholeOutput) {
  const std::string expected = read_text(golden_dir / (GetParam() + ".expected"));
  const auto result = run_replaykit(case_arguments(GetParam(), {}));
  const std::string actual =
      masked(result.out) + "exit=" + std::to_string(result.status) + "\n" + result.err;
  const auto expected_lines = output_lines(expected);
  const auto actual_lines = output_lines(actual);
  ASSERT_FALSE(expected_lines.empty());
  ASSERT_FALSE(actual_lines.empty());
  EXPECT_TRUE(actual_lines.front().ends_with(
      expected_lines.front().substr(expected_lines.front().find(' '))))
      << actual_lines.front();
  EXPECT_EQ(std::vector(actual_lines.begin() + 1, actual_lines.end()),
            std::vector(expected_lines.begin() + 1, expected_lines.end()));
}

INSTANTIATE_TEST_SUITE_P(PlainRuns, GoldenRun,
                         testing::Values("01-random-default", "03-halo-improved",
                                         "04-chains-stream", "09-all-to-all-remaining"));

class GoldenReportLines : public GoldenRun {};

TEST_P(GoldenReportLines, WithoutSlackAndDumpLines) {
  const std::string expected = read_text(golden_dir / (GetParam() + ".expected"));
  const auto result = run_replaykit(case_arguments(GetParam(), {"--slack-report", "--dump-tile"}));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(report_lines_of(masked(result.out)), report_lines_of(expected));
}

INSTANTIATE_TEST_SUITE_P(PlainRuns, GoldenReportLines,
                         testing::Values("02-random-directional-slack", "05-halo-iterations-dump",
                                         "07-repeat-first-iteration", "08-broadcast-dump-slack",
                                         "11-halo-alignment-retry"));

} // namespace
} // namespace replaykit_tests
