// Logging switched on and off from the environment, through the built bench:
// whatever VEXA_LOG and VEXA_LOG_FORMAT say, the run succeeds and its report
// lines stay as they are. A footprint-only run emits no events of its own, so
// any extra line here would be the logging set-up writing where it must not.
#include <regex>

#include <gtest/gtest.h>

#include "tests/output_lines.hpp"
#include "tests/run_binary.hpp"

namespace replaykit_tests {
namespace {

// The run's lines with every millisecond figure blanked, so that two runs of
// the same snapshot compare equal.
std::vector<std::string> report_lines(const ProcessResult &result) {
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::regex milliseconds(R"(Ms=\d+\.\d{3})");
  std::vector<std::string> lines;
  for (const std::string &line : output_lines(result.out))
    lines.push_back(std::regex_replace(line, milliseconds, "Ms=T"));
  return lines;
}

TEST(LoggingCli, EnvironmentNeverChangesTheReport) {
  const std::string snapshot = fixture("two_phases.json");
  const std::vector<std::string> args{snapshot, "--footprint-only"};
  const auto plain = report_lines(run_replaykit(args));
  ASSERT_EQ(plain.size(), 5u);

  using Value = std::optional<std::string>;
  const std::vector<std::pair<Value, Value>> settings{
      {std::nullopt, "json"}, // no filter variable: no sink at all
      {"", std::nullopt},     // present but empty: a sink is installed
      {"trace", "json"},
      {"trace", "JSON"},
      {"vexa_codegen=debug,vexa_exchange::diagnostic=trace,warn", "text"},
      {"vexa_exchange=loud", "json"}, // unreadable: falls back to info
      {"\xff", std::string("\xfe")},
  };
  for (const auto &[filter, format] : settings) {
    SCOPED_TRACE(filter.value_or("(unset)") + " / " + format.value_or("(unset)"));
    Environment environment;
    environment.changes["VEXA_LOG"] = filter;
    environment.changes["VEXA_LOG_FORMAT"] = format;
    EXPECT_EQ(report_lines(run_replaykit(args, environment)), plain);
  }
}

} // namespace
} // namespace replaykit_tests
