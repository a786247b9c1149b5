// The bench against golden runs computed independently of this code, kept in
// the shared folder beside the repository (../shared/golden; the tests skip
// when it is absent). Each case is a snapshot, its arguments and the complete
// expected output with durations masked, compared line for line.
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

// The case's snapshot path and its arguments, one per line.
std::vector<std::string> case_arguments(const std::string &name) {
  std::vector<std::string> args{(golden_dir / (name + ".json")).string()};
  std::istringstream lines(read_text(golden_dir / (name + ".args")));
  std::string arg;
  while (std::getline(lines, arg))
    if (!arg.empty())
      args.push_back(arg);
  return args;
}

class GoldenRun : public testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    if (!std::filesystem::exists(golden_dir / (GetParam() + ".expected")))
      GTEST_SKIP() << "no golden case at " << golden_dir;
  }
};

// The case's file name as a test name: test names hold only letters, digits
// and underscores.
std::string golden_case_name(const testing::TestParamInfo<std::string> &info) {
  std::string name = info.param;
  std::ranges::replace(name, '-', '_');
  return name;
}

// Everything after the header line: the header names the snapshot path as
// given, which differs from the golden run's.
TEST_P(GoldenRun, WholeOutput) {
  const std::string expected = read_text(golden_dir / (GetParam() + ".expected"));
  const auto result = run_replaykit(case_arguments(GetParam()));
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

INSTANTIATE_TEST_SUITE_P(Cases, GoldenRun,
                         testing::Values("01-random-default", "02-random-directional-slack",
                                         "03-halo-improved", "04-chains-stream",
                                         "05-halo-iterations-dump", "06-paired-widths-replay",
                                         "07-repeat-first-iteration", "08-broadcast-dump-slack",
                                         "09-all-to-all-remaining", "10-dump-past-the-end",
                                         "11-halo-alignment-retry"),
                         golden_case_name);

} // namespace
} // namespace replaykit_tests
