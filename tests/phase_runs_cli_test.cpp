// Scheduling runs through the built bench: the report line's keys, order and
// internal consistency; every workload family validating under every
// priority and in stream mode, with repeated runs reporting the same
// schedule; the scheduler's errors at the first scheduled phase; and report
// lines that stay the same when logging is switched on.
#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/output_lines.hpp"
#include "tests/run_binary.hpp"
#include "tools/compare/report_format.hpp"

namespace replaykit_tests {
namespace {

// Accepts a line only when the shared parser returns a value. report_lines relies on that to check
// that a line starting like a report line is one in full, and the logging test passes it straight
// to find_if to locate the first report line among interleaved log events.
bool is_report_line(const std::string &line) {
  return replaykit_report::parse_report_line(line).has_value();
}

// The report lines of a run, each checked for its form and with its
// durations blanked so that two runs compare equal.
std::vector<std::string> report_lines(const ProcessResult &result) {
  // These checks are nonfatal because ASSERT macros need a void function. A failed run still
  // yields whatever report lines it printed, so the caller's own size or equality check fails as
  // well.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Matches every key ending in "Ms" followed by a number with exactly three decimals. For
  // example, "totalMs=1.250" becomes "totalMs=T", so timings never make two runs differ.
  const std::regex milliseconds(R"(Ms=\d+\.\d{3})");
  std::vector<std::string> lines;
  for (const std::string &line : output_lines(result.out)) {
    // A line that starts like a report line must be one in full.
    if (!line.starts_with("phase=") || line.find(" transfers=") == std::string::npos)
      continue;
    // Estimate lines such as "phase=7 estimatedMaximumRowBytes=..." lack " transfers=" and were
    // skipped above. A line that gets here but fails to parse is still kept, so a later comparison
    // shows it too.
    EXPECT_TRUE(is_report_line(line)) << line;
    lines.push_back(std::regex_replace(line, milliseconds, "Ms=T"));
  }
  return lines;
}

TEST(PhaseRuns, EachPhasePrintsItsReportLineAfterItsEstimate) {
  const std::string snapshot = fixture("scheduled_phases.json");
  // Without --priority or --stream-words, the run uses the bench's default scheduling.
  const auto result = run_replaykit({snapshot, "--warmup", "1", "--iterations", "4"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const auto lines = output_lines(result.out);
  // There are seven lines: the header, then an estimate line and a report line for phase 7 and
  // then phase 3, then the table-bytes estimate, and last the total time.
  ASSERT_EQ(lines.size(), 7u) << result.out;
  EXPECT_EQ(lines[0],
            "snapshot=" + snapshot + " tiles=8 phases=2 warmup=1 iterations=4 repeatAware=true");
  EXPECT_TRUE(lines[1].starts_with("phase=7 estimatedMaximumRowBytes="));
  EXPECT_TRUE(lines[2].starts_with("phase=7 transfers=4 destinations=6 ")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("phase=3 estimatedMaximumRowBytes="));
  EXPECT_TRUE(lines[4].starts_with("phase=3 transfers=1 destinations=1 ")) << lines[4];
  EXPECT_TRUE(lines[5].starts_with("estimatedMaximumTableBytes="));
  EXPECT_TRUE(lines[6].starts_with("totalMs="));

  for (const std::string &line : {lines[2], lines[4]}) {
    const auto report = replaykit_report::parse_report_line(line);
    ASSERT_TRUE(report.has_value()) << line;
    // The gap is how far the horizon lies above the endpoint bound, and zero when it does not. For
    // example, horizon 120 and bound 100 give 20, while horizon 90 and bound 100 give
    // max(90,100)-100 = 0.
    EXPECT_EQ(report->lower_bound_gap_cycles,
              std::max(report->horizon_cycles, report->endpoint_lower_bound_cycles) -
                  report->endpoint_lower_bound_cycles)
        << line;
    EXPECT_LE(report->horizon_cycles, report->initial_horizon_cycles)
        << "improvement never lengthens: " << line;
    EXPECT_LE(report->maximum_row_words, report->row_words) << line;
    // The four codegen timings, taken over the four measured iterations, must be ordered min ≤
    // median ≤ p95 ≤ max.
    EXPECT_TRUE(report->schedule_codegen_min_ms <= report->schedule_codegen_median_ms &&
                report->schedule_codegen_median_ms <= report->schedule_codegen_p95_ms &&
                report->schedule_codegen_p95_ms <= report->schedule_codegen_max_ms)
        << line;
    EXPECT_FALSE(report->reused) << line;
  }
}

TEST(PhaseRuns, EveryFamilyValidatesUnderEveryModeAndRepeatsItsSchedule) {
#ifndef SNAPSHOT_GEN_BINARY
  GTEST_SKIP() << "snapshot-gen is not built";
#else
  const std::string snapshot = temp_path("families.json");
  // The generated snapshot has eight phases, so each mode below must report exactly eight lines.
  const auto generated = run_process(SNAPSHOT_GEN_BINARY, {snapshot, "--tiles", "24", "--transfers",
                                                           "40", "--phases", "8", "--seed", "12"});
  ASSERT_EQ(generated.status, 0) << generated.err;

  // These are four priority orders and two stream wave sizes. One word is the smallest size
  // accepted, since zero is refused in the next test.
  const std::vector<std::vector<std::string>> modes = {
      {"--priority", "combined"},
      {"--priority", "directional"},
      {"--priority", "remaining-combined"},
      {"--priority", "remaining-directional"},
      {"--stream-words", "16"},
      {"--stream-words", "1"},
  };
  for (const auto &mode : modes) {
    SCOPED_TRACE(mode[0] + " " + mode[1]);
    std::vector<std::string> once{snapshot};
    once.insert(once.end(), mode.begin(), mode.end());
    std::vector<std::string> repeated = once;
    repeated.insert(repeated.end(), {"--warmup", "2", "--iterations", "5"});

    // The single run and the run with warmup and iterations must report the same lines once
    // durations are blanked. Repeating the scheduling must therefore not change any count or
    // horizon.
    const auto single = report_lines(run_replaykit(once));
    EXPECT_EQ(single.size(), 8u);
    EXPECT_EQ(report_lines(run_replaykit(repeated)), single);
  }
#endif
}

TEST(PhaseRuns, StreamWaveSizeZeroFailsAtTheFirstScheduledPhase) {
  const auto result = run_replaykit({fixture("scheduled_phases.json"), "--stream-words", "0"});
  EXPECT_EQ(result.status, 1);
  const auto lines = output_lines(result.out);
  // Only the header and phase 7's estimate are printed before the scheduler refuses the zero wave
  // size, so the refusal comes at scheduling time, after the estimate, and exits with status 1.
  ASSERT_EQ(lines.size(), 2u) << result.out;
  EXPECT_TRUE(lines[1].starts_with("phase=7 estimatedMaximumRowBytes=")) << lines[1];
  EXPECT_EQ(result.err,
            "Error: invalid exchange-schedule snapshot: stream wave size must be nonzero\n");
}

TEST(PhaseRuns, LoggingInterleavesEventsWithoutChangingReportLines) {
  const std::vector<std::string> args{fixture("scheduled_phases.json"), "--iterations", "2"};
  // The two report lines are for phases 7 and 3, and they are the baseline both logging formats
  // must reproduce.
  const auto plain = report_lines(run_replaykit(args));
  ASSERT_EQ(plain.size(), 2u);
  for (const char *format : {"text", "json"}) {
    SCOPED_TRACE(format);
    Environment environment;
    // The child gets these variables on top of its environment, turning on debug events in the
    // chosen format.
    environment.changes["VEXA_LOG"] = "debug";
    environment.changes["VEXA_LOG_FORMAT"] = format;
    const auto logged = run_replaykit(args, environment);
    EXPECT_EQ(report_lines(logged), plain);

    // The scheduler's events of phase 7 come after its estimate line and
    // before its report line.
    const auto lines = output_lines(logged.out);
    const auto estimate = std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
      return line.starts_with("phase=7 estimatedMaximumRowBytes=");
    });
    // The first parsing report line is phase 7's, because phase 7 is scheduled first.
    const auto report = std::find_if(lines.begin(), lines.end(), is_report_line);
    ASSERT_TRUE(estimate != lines.end() && report != lines.end()) << logged.out;
    // A distance above one means at least one line lies between the estimate and the report line.
    EXPECT_GT(report - estimate, 1) << logged.out;
    // Every line in between must contain "vexa_", in both text and JSON formats. This is how the
    // test tells scheduler events apart from any other output.
    EXPECT_TRUE(std::all_of(estimate + 1, report, [](const std::string &line) {
      return line.find("vexa_") != std::string::npos;
    })) << logged.out;
  }
}

} // namespace
} // namespace replaykit_tests
