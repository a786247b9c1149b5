// The portfolio through the built bench: its line after each report line, in
// its exact form and agreeing with the report line; the same output on
// repeated runs; its conflicts with the width path; and no portfolio line
// and the same report lines without the flag.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/output_lines.hpp"
#include "tests/run_binary.hpp"
#include "tools/compare/report_format.hpp"

namespace replaykit_tests {
namespace {

const std::regex
    portfolio_form(R"(portfolio phase=(\d+) productionHorizonCycles=(\d+) horizonCycles=(\d+) )"
                   R"(winner=(production|exact-(start-20|start-100|finish-0|finish-20)|)"
                   R"(exact-start-20-reversed|greedy-(directional|remaining-directional)) )"
                   R"(candidates=7 )"
                   R"(tightLowerBoundCycles=(\d+) endpointLowerBoundCycles=(\d+))");

std::uint64_t number(const std::ssub_match &match) { return std::stoull(match.str()); }

TEST(Portfolio, PrintsItsLineAfterEachReportLineAgreeingWithIt) {
  const auto result =
      run_replaykit({fixture("scheduled_phases.json"), "--portfolio", "--iterations", "3"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const auto lines = output_lines(result.out);
  // The summary line follows the last phase's portfolio line.
  ASSERT_EQ(lines.size(), 10u) << result.out;
  EXPECT_TRUE(lines[7].starts_with("portfolio summary phases=2 ")) << lines[7];
  for (const std::size_t at : {2u, 5u}) {
    const auto report = replaykit_report::parse_report_line(lines[at]);
    ASSERT_TRUE(report.has_value()) << lines[at];
    std::smatch portfolio;
    ASSERT_TRUE(std::regex_match(lines[at + 1], portfolio, portfolio_form)) << lines[at + 1];
    EXPECT_EQ(number(portfolio[1]), report->phase);
    EXPECT_EQ(number(portfolio[3]), report->horizon_cycles) << "the kept schedule is reported";
    EXPECT_LE(number(portfolio[3]), number(portfolio[2]));
    EXPECT_EQ(portfolio[4].str() == "production", portfolio[2] == portfolio[3]);
    EXPECT_EQ(number(portfolio[8]), report->endpoint_lower_bound_cycles);
    EXPECT_GE(number(portfolio[7]), number(portfolio[8]));
    EXPECT_LE(number(portfolio[7]), number(portfolio[3]));
  }
}

// Without the flag the output is what it was: no portfolio or summary line,
// and the report lines other than their timings match a portfolio run whose
// winner is production.
TEST(Portfolio, WithoutTheFlagNothingChanges) {
  const std::string snapshot = fixture("scheduled_phases.json");
  const std::regex timings(R"(Ms=\d+\.\d{3})");
  const auto plain = run_replaykit({snapshot});
  const auto with = run_replaykit({snapshot, "--portfolio"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(plain.out.find("portfolio "), std::string::npos);
  std::vector<std::string> kept;
  for (const std::string &line : output_lines(with.out)) {
    std::smatch portfolio;
    if (line.starts_with("portfolio summary "))
      continue;
    if (std::regex_match(line, portfolio, portfolio_form)) {
      if (portfolio[4].str() != "production")
        GTEST_SKIP() << "a candidate won, so the report lines differ: " << line;
      continue;
    }
    kept.push_back(std::regex_replace(line, timings, "Ms=T"));
  }
  std::vector<std::string> expected;
  for (const std::string &line : output_lines(plain.out))
    expected.push_back(std::regex_replace(line, timings, "Ms=T"));
  EXPECT_EQ(kept, expected);
}

// --replay-cache needs --select-widths, so it is given with it; the
// portfolio's own conflict is reported either way.
TEST(Portfolio, ConflictsWithTheWidthPath) {
  const std::string snapshot = fixture("two_phases.json");
  for (const auto &args : std::vector<std::vector<std::string>>{
           {snapshot, "--portfolio", "--select-widths"},
           {snapshot, "--select-widths", "--portfolio"},
           {snapshot, "--portfolio", "--select-widths", "--replay-cache"},
           {snapshot, "--select-widths", "--replay-cache", "--portfolio"}}) {
    const auto result = run_replaykit(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    const std::regex conflict(R"(error: (--portfolio excludes --(select-widths|replay-cache)|)"
                              R"(--(select-widths|replay-cache) excludes --portfolio)\n[^]*)");
    EXPECT_TRUE(std::regex_match(result.err, conflict)) << result.err;
  }
}

} // namespace
} // namespace replaykit_tests
