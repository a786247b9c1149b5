// replaykit-compare on saved outputs of the bench: real runs of the bench
// (identical, with log lines of either format interleaved) and small saved
// outputs that differ in one figure each — a better and a worse horizon, a
// grown program, a significant and a noisy time change, a phase on one side
// only; every output format read back; and its errors and exit statuses.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <simdjson.h>

#include "tests/output_lines.hpp"
#include "tests/run_binary.hpp"
#include "tools/compare/report_format.hpp"

namespace replaykit_tests {
namespace {

// Runs the built compare tool through run_process. REPLAYKIT_COMPARE_BINARY is a macro that names
// the binary, so every test drives the real executable and checks its exit status, standard output
// and standard error.
ProcessResult run_compare(const std::vector<std::string> &args) {
  return run_process(REPLAYKIT_COMPARE_BINARY, args);
}

// A saved output holding a header with `iterations` and the given report
// lines, with an estimate line and the closing lines around them.
std::string saved_output(std::uint64_t iterations, const std::vector<std::string> &reports) {
  // Only the iterations figure varies between callers. The phases= count follows the number of
  // reports. The change cases use 4 against 5 iterations to show that the same slower times are
  // marked as noise with 4 and as significant with 5.
  std::string out = "snapshot=saved.json tiles=8 phases=" + std::to_string(reports.size()) +
                    " warmup=0 iterations=" + std::to_string(iterations) + " repeatAware=true\n";
  // Each estimate line copies the report's first token as its phase= field, so report "phase=7
  // transfers=..." gets "phase=7 estimatedMaximumRowBytes=64 ...". The estimate line comes just
  // before its report, as in the bench's own output, and the tool must skip it.
  for (const std::string &report : reports)
    out += report.substr(0, report.find(' ')) + " estimatedMaximumRowBytes=64 footprintMs=0.010\n" +
           report + "\n";
  // The table-bytes and totalMs lines close the output. They are not report lines, so they
  // exercise the tool's skipping just as the estimate lines do.
  return out + "estimatedMaximumTableBytes=64 unsharedMaximumTableBytes=64\ntotalMs=9.000\n";
}

// Holds the figures of one report that tests change. The defaults are the baseline "before" phase,
// and designated initializers such as {.horizon = 90} alter one or two of them.
struct Figures {
  unsigned phase = 7;
  unsigned horizon = 100;
  unsigned row_words = 50;
  // Times are kept as text so their exact three-decimal form reaches the report. A value such as
  // "1.2" is refused by parse_report_line.
  const char *min_ms = "1.000";
  const char *median_ms = "1.200";
  const char *p95_ms = "1.500";
  // Sixteen lowercase hex digits. The same digits in uppercase make the line unreadable as a
  // report.
  const char *fingerprint = "0123456789abcdef";
};

// Builds one report line in the bench's field order. lowerBoundGapCycles is derived as horizon -
// 40 to agree with the fixed endpointLowerBoundCycles=40, so horizon 90 gives 50 and 110 gives 70.
// The max time repeats the p95 string.
std::string report(const Figures &f) {
  return "phase=" + std::to_string(f.phase) +
         " transfers=4 destinations=6 initialHorizonCycles=130 horizonCycles=" +
         std::to_string(f.horizon) +
         " endpointLowerBoundCycles=40 lowerBoundGapCycles=" + std::to_string(f.horizon - 40) +
         " neighborhoodImprovements=1 rowWords=" + std::to_string(f.row_words) +
         " maximumRowWords=9 scheduleCodegenMinMs=" + f.min_ms +
         " scheduleCodegenMedianMs=" + f.median_ms + " scheduleCodegenP95Ms=" + f.p95_ms +
         " scheduleCodegenMaxMs=" + f.p95_ms + " validationMedianMs=0.100 reused=false " +
         "rowFingerprint=" + f.fingerprint + " invariants=PASS";
}

// The CSV row of `phase` as its fields.
std::vector<std::string> csv_fields(const std::string &line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    // Splits on every comma, with no quoting. A trailing empty field is kept, so "a,,b" gives
    // three fields and a before-only row keeps all 17 columns.
    const std::size_t comma = line.find(',', start);
    // When no comma is left, comma - start is huge and substr clamps it to the end of the line, so
    // the last field is taken whole.
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos)
      return fields;
    start = comma + 1;
  }
}

TEST(ReportFormat, ReadsEveryFieldAndRefusesLinesThatOnlyLookAlike) {
  // Phase 12 with horizon 90 is read back with a gap of 90 - 40 = 50. This shows that each field
  // is parsed rather than defaulted.
  const auto line = replaykit_report::parse_report_line(report({.phase = 12, .horizon = 90}));
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->phase, 12u);
  EXPECT_EQ(line->transfers, 4u);
  EXPECT_EQ(line->horizon_cycles, 90u);
  EXPECT_EQ(line->lower_bound_gap_cycles, 50u);
  EXPECT_EQ(line->row_words, 50u);
  EXPECT_DOUBLE_EQ(line->schedule_codegen_median_ms, 1.2);
  EXPECT_EQ(line->row_fingerprint, "0123456789abcdef");

  const std::string good = report({});
  // Each near-miss must be refused: an estimate line, invariants=FAIL, an extra trailing field,
  // leading spaces, a missing destinations field, a time without three decimals, an uppercase
  // fingerprint and a log prefix. Any of these read as a report would let log or estimate lines
  // pose as phases.
  for (const std::string &bad : {
           std::string("phase=7 estimatedMaximumRowBytes=64 footprintMs=0.010"),
           good.substr(0, good.size() - 4) + "FAIL",
           good + " extra=1",
           "  " + good,
           good.substr(0, good.find(" destinations")) + good.substr(good.find(" initialHorizon")),
           std::string(good).replace(good.find("1.200"), 5, "1.2"),
           std::string(good).replace(good.find("0123456789abcdef"), 16, "0123456789ABCDEF"),
           "INFO vexa_codegen::exchange: " + good,
       })
    EXPECT_FALSE(replaykit_report::parse_report_line(bad).has_value()) << bad;

  // The snapshot path holds spaces ("my runs/a b.json"), yet iterations=12 is still found. The
  // header is therefore not simply split on spaces before the iterations field.
  EXPECT_EQ(replaykit_report::parse_header_iterations(
                "snapshot=my runs/a b.json tiles=8 phases=2 warmup=1 iterations=12 "
                "repeatAware=true"),
            12u);
  // A line that is not a header gives no iteration count rather than a default.
  EXPECT_FALSE(replaykit_report::parse_header_iterations("totalMs=1.000").has_value());
}

TEST(Compare, IdenticalBenchRunsAreAllSameAndPassTheGate) {
  const auto run =
      run_replaykit({fixture("scheduled_phases.json"), "--warmup", "1", "--iterations", "5"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string saved = write_temp("identical.txt", run.out);

  // A real run compared with itself must pass the worse-gate with exit 0 and nothing on standard
  // error.
  const auto result = run_compare({saved, saved, "--fail-on-worse"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const auto lines = output_lines(result.out);
  // The text table has a header row, one row per phase and a summary line. Phase 7 comes ahead of
  // phase 3, so rows are not sorted by phase number.
  ASSERT_EQ(lines.size(), 4u) << result.out;
  EXPECT_TRUE(lines[1].starts_with("7  ")) << result.out;
  EXPECT_TRUE(lines[2].starts_with("3  ")) << result.out;
  for (const std::size_t row : {1, 2}) {
    EXPECT_NE(lines[row].find("  same  "), std::string::npos) << lines[row];
    // Reads as a time ratio of 1.000, a timing marked noise and the fingerprint column saying
    // same.
    EXPECT_NE(lines[row].find("1.000x  noise   same"), std::string::npos) << lines[row];
  }
  // With both ratios at 1 the geometric means are both 1.000, and each of the two phases counts as
  // same.
  EXPECT_EQ(lines[3], "compared 2 phases: horizons 0 better, 2 same, 0 worse; geometric mean "
                      "horizon ratio 1.000, time ratio 1.000");
  // Every row is aligned: the horizon column starts at the same character.
  EXPECT_EQ(lines[1].find("→"), lines[2].find("→")) << result.out;

  // Either side may come from standard input.
  const auto piped = run_process(
      "/bin/sh", {"-c", std::string("\"$0\" \"$1\" - < \"$1\""), REPLAYKIT_COMPARE_BINARY, saved});
  // Under /bin/sh, "$0" is bound to the compare binary and "$1" to the saved file. The file is
  // redirected to standard input and "-" names it as AFTER. The output must equal the gated run's
  // output, since the gate changes only the status.
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, result.out);
}

TEST(Compare, LogLinesOfEitherFormatAreSkipped) {
  const std::vector<std::string> args{fixture("scheduled_phases.json"), "--iterations", "2"};
  const auto plain = run_replaykit(args);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string plain_path = write_temp("plain.txt", plain.out);
  for (const char *format : {"text", "json"}) {
    SCOPED_TRACE(format);
    // A fresh Environment is made for each format, so the settings of one pass do not carry into
    // the other.
    Environment environment;
    environment.changes["VEXA_LOG"] = "debug";
    environment.changes["VEXA_LOG_FORMAT"] = format;
    const auto logged = run_replaykit(args, environment);
    ASSERT_EQ(logged.status, 0) << logged.err;
    // The logged output must have at least three more lines than the plain one. Without this check
    // the comparison could pass without any log line to skip.
    ASSERT_GT(output_lines(logged.out).size(), output_lines(plain.out).size() + 2);
    const std::string logged_path =
        write_temp(std::string("logged_") + format + ".txt", logged.out);

    // CSV columns by index: 1 is status, 7 is horizonVerdict and 16 is fingerprintChanged, as in
    // the header checked in CsvAndJsonCarryTheSameFigures.
    const auto result = run_compare({plain_path, logged_path, "--format", "csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto lines = output_lines(result.out);
    // CSV has a header and one row per phase but no summary line, so two phases give three lines.
    ASSERT_EQ(lines.size(), 3u) << result.out;
    for (const std::size_t row : {1, 2}) {
      const auto fields = csv_fields(lines[row]);
      EXPECT_EQ(fields[1], "compared") << lines[row];
      EXPECT_EQ(fields[7], "same") << lines[row];
      EXPECT_EQ(fields[16], "false") << "fingerprint changed: " << lines[row];
    }
  }
}

// A --portfolio run's own lines, the portfolio line of each phase and the
// summary after the last, are not report lines: the run compares with a
// plain one phase by phase, in text and as a document. The fixture's
// production schedules are kept, so the report lines are the plain run's.
TEST(Compare, PortfolioAndSummaryLinesAreSkipped) {
  const std::string snapshot = fixture("scheduled_phases.json");
  const auto plain = run_replaykit({snapshot});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string document = temp_path("portfolio_run.json");
  const auto portfolio = run_replaykit({snapshot, "--portfolio", "--json-out", document});
  ASSERT_EQ(portfolio.status, 0) << portfolio.err;
  // These assertions confirm that the portfolio summary line and the document's portfolioSummary
  // object really exist. Without them, the skipping would be tested against nothing.
  ASSERT_NE(portfolio.out.find("\nportfolio summary phases=2 "), std::string::npos)
      << portfolio.out;
  ASSERT_NE(file_contents(document).find("\"portfolioSummary\":{"), std::string::npos);
  const std::string plain_path = write_temp("plain_for_portfolio.txt", plain.out);
  const std::string portfolio_path = write_temp("portfolio.txt", portfolio.out);
  // The plain text output is compared against both the portfolio text and the portfolio JSON
  // document. A run document is accepted as either side.
  for (const std::string &after : {portfolio_path, document}) {
    const auto result = run_compare({plain_path, after, "--format", "csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto lines = output_lines(result.out);
    ASSERT_EQ(lines.size(), 3u) << result.out;
    for (const std::size_t row : {1, 2}) {
      const auto fields = csv_fields(lines[row]);
      EXPECT_EQ(fields[1], "compared") << lines[row];
      EXPECT_EQ(fields[7], "same") << lines[row];
      EXPECT_EQ(fields[16], "false") << "fingerprint changed: " << lines[row];
    }
  }
}

// One paired phase changed in one way, and what the tool makes of it.
struct ChangeCase {
  const char *name;
  // Figures of the after phase. The before phase is always report({}) with the defaults.
  Figures after;
  // The iterations written into both headers.
  std::uint64_t iterations;
  const char *verdict;
  const char *time_marking;
  // The exit status expected with --fail-on-worse. Without the flag every case exits 0.
  int gate_status;
};

TEST(Compare, EachChangeIsReportedAndGatedByItsOwnRule) {
  // Gating rules seen through these cases: a worse horizon, more row words and a significant
  // slowdown each exit 1, while their improvements exit 0. The two slower cases differ only in the
  // after minimum: 1.600 lies above the before p95 of 1.500, while 1.400 lies below it. The faster
  // case's p95 of 0.900 lies below the before minimum of 1.000.
  const std::vector<ChangeCase> cases{
      {"better horizon",
       {.horizon = 90, .fingerprint = "00000000000000ff"},
       5,
       "better",
       "noise",
       0},
      {"worse horizon",
       {.horizon = 110, .fingerprint = "00000000000000ff"},
       5,
       "worse",
       "noise",
       1},
      {"more program words", {.row_words = 51}, 5, "same", "noise", 1},
      {"fewer program words", {.row_words = 49}, 5, "same", "noise", 0},
      {"significantly slower",
       {.min_ms = "1.600", .median_ms = "1.700", .p95_ms = "1.900"},
       5,
       "same",
       "significant",
       1},
      {"significantly faster",
       {.min_ms = "0.500", .median_ms = "0.600", .p95_ms = "0.900"},
       5,
       "same",
       "significant",
       0},
      {"slower but overlapping",
       {.min_ms = "1.400", .median_ms = "1.700", .p95_ms = "1.900"},
       5,
       "same",
       "noise",
       0},
      {"slower with too few iterations",
       {.min_ms = "1.600", .median_ms = "1.700", .p95_ms = "1.900"},
       4,
       "same",
       "noise",
       0},
  };
  for (const ChangeCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = write_temp("before.txt", saved_output(c.iterations, {report({})}));
    const std::string after =
        write_temp("after.txt", saved_output(c.iterations, {report(c.after)}));
    const auto plain = run_compare({before, after});
    EXPECT_EQ(plain.status, 0) << plain.err;
    const auto lines = output_lines(plain.out);
    ASSERT_EQ(lines.size(), 3u) << plain.out;
    // The verdict sits between two-space gaps in the text row. The time marking follows the "x"
    // that ends the time ratio.
    EXPECT_NE(lines[1].find(std::string("  ") + c.verdict + "  "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(std::string("x  ") + c.time_marking + "  "), std::string::npos)
        << lines[1];
    const auto gated = run_compare({before, after, "--fail-on-worse"});
    EXPECT_EQ(gated.status, c.gate_status) << gated.out;
    // Adding --fail-on-worse must leave the printed table byte for byte the same as without it.
    EXPECT_EQ(gated.out, plain.out);
  }
}

TEST(Compare, HorizonChangesAreCountedInCyclesAndPercent) {
  const std::string before =
      write_temp("before.txt", saved_output(5, {report({}), report({.phase = 9})}));
  const std::string after =
      write_temp("after.txt",
                 saved_output(5, {report({.horizon = 90}), report({.phase = 9, .horizon = 110})}));
  const auto result = run_compare({before, after});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto lines = output_lines(result.out);
  ASSERT_EQ(lines.size(), 4u) << result.out;
  EXPECT_EQ(lines[0], "phase  transfers  horizon    cycles  %        verdict  gap      rowWords  "
                      "median ms      time    timing  fingerprint");
  // Worked example: 90 - 100 gives -10 cycles, and -10 / 100 gives -10.00%. The gap goes from 60
  // to 50, since it is derived as horizon minus 40.
  EXPECT_EQ(lines[1], "7      4          100 → 90   -10     -10.00%  better   60 → 50  +0        "
                      "1.200 → 1.200  1.000x  noise   same");
  EXPECT_EQ(lines[2], "9      4          100 → 110  +10     +10.00%  worse    60 → 70  +0        "
                      "1.200 → 1.200  1.000x  noise   same");
  // The horizon geometric mean is sqrt(0.9 × 1.1) = sqrt(0.99) ≈ 0.99499, printed as 0.995. One
  // better and one worse phase therefore do not cancel to exactly 1.
  EXPECT_EQ(lines[3], "compared 2 phases: horizons 1 better, 0 same, 1 worse; geometric mean "
                      "horizon ratio 0.995, time ratio 1.000");
}

TEST(Compare, PhasesOnOneSideOnlyAreListedAndNotGated) {
  const std::string before =
      write_temp("before.txt", saved_output(5, {report({}), report({.phase = 3})}));
  const std::string after =
      write_temp("after.txt", saved_output(5, {report({.phase = 4, .horizon = 400}), report({})}));
  // Phase 4 has horizon 400 but exists only in AFTER, so it gets no verdict and the gate still
  // exits 0.
  const auto result = run_compare({before, after, "--fail-on-worse"});
  EXPECT_EQ(result.status, 0) << result.err;
  const auto lines = output_lines(result.out);
  // Row order is the paired phase first, then BEFORE-only, then AFTER-only. The summary says "1
  // phase" in the singular and appends the one-side counts.
  ASSERT_EQ(lines.size(), 5u) << result.out;
  EXPECT_TRUE(lines[1].starts_with("7 ")) << result.out;
  EXPECT_EQ(lines[2], "3      4          only in BEFORE");
  EXPECT_EQ(lines[3], "4      4          only in AFTER");
  EXPECT_EQ(lines[4], "compared 1 phase: horizons 0 better, 1 same, 0 worse; geometric mean "
                      "horizon ratio 1.000, time ratio 1.000; 1 only in BEFORE, 1 only in AFTER");
}

TEST(Compare, CsvAndJsonCarryTheSameFigures) {
  const std::string before =
      write_temp("before.txt", saved_output(5, {report({}), report({.phase = 3})}));
  const std::string after =
      write_temp("after.txt", saved_output(5, {report({.horizon = 90,
                                                       .min_ms = "1.600",
                                                       .median_ms = "1.800",
                                                       .p95_ms = "1.900",
                                                       .fingerprint = "fedcba9876543210"})}));

  const auto table = run_compare({before, after, "--format", "csv"});
  ASSERT_EQ(table.status, 0) << table.err;
  const auto rows = output_lines(table.out);
  ASSERT_EQ(rows.size(), 3u) << table.out;
  EXPECT_EQ(rows[0], "phase,status,transfersBefore,transfersAfter,horizonBefore,horizonAfter,"
                     "horizonChangeCycles,horizonVerdict,gapBefore,gapAfter,rowWordsBefore,"
                     "rowWordsAfter,medianMsBefore,medianMsAfter,timeRatio,timeSignificant,"
                     "fingerprintChanged");
  // The time ratio is the ratio of medians: 1.800 / 1.200 = 1.500. It is significant because the
  // after minimum of 1.600 exceeds the before p95 of 1.500.
  EXPECT_EQ(rows[1], "7,compared,4,4,100,90,-10,better,60,50,50,50,1.200,1.800,1.500,true,true");
  // A before-only row leaves every after column and every derived column empty but keeps the
  // before figures.
  EXPECT_EQ(rows[2], "3,before-only,4,,100,,,,60,,50,,1.200,,,,");

  const auto json = run_compare({before, after, "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  ASSERT_EQ(parser.parse(json.out).get(root), simdjson::SUCCESS) << json.out;
  simdjson::dom::array phases;
  ASSERT_EQ(root["phases"].get(phases), simdjson::SUCCESS);
  ASSERT_EQ(phases.size(), 2u);
  const auto first = phases.at(0);
  // The element conversions throw if a field has another type, which also fails the test.
  EXPECT_EQ(std::uint64_t(first["phase"]), 7u);
  EXPECT_EQ(std::string_view(first["status"]), "compared");
  EXPECT_EQ(std::int64_t(first["horizonChangeCycles"]), -10);
  EXPECT_EQ(std::string_view(first["horizonVerdict"]), "better");
  EXPECT_DOUBLE_EQ(double(first["timeRatio"]), 1.5);
  EXPECT_TRUE(bool(first["timeSignificant"]));
  EXPECT_TRUE(bool(first["fingerprintChanged"]));
  const auto second = phases.at(1);
  EXPECT_EQ(std::string_view(second["status"]), "before-only");
  // JSON uses null where CSV leaves a field empty.
  EXPECT_TRUE(second["horizonAfter"].is_null());
  const auto summary = root["summary"];
  EXPECT_EQ(std::uint64_t(summary["compared"]), 1u);
  EXPECT_EQ(std::uint64_t(summary["better"]), 1u);
  EXPECT_EQ(std::uint64_t(summary["beforeOnly"]), 1u);
  // Only phase 7 is compared, so both geometric means equal its own ratios: 90 / 100 = 0.9 and
  // 1.5.
  EXPECT_DOUBLE_EQ(double(summary["horizonRatioGeomean"]), 0.9);
  EXPECT_DOUBLE_EQ(double(summary["timeRatioGeomean"]), 1.5);
}

// The JSON document of a run and the same run's text output describe the
// same phases with the same figures: compared either way round, or a
// document with itself, every phase is the same, with the same fingerprint
// and a time ratio of exactly 1.
TEST(Compare, AJsonSideAgainstTheTextSideOfTheSameRunIsAllSame) {
  const std::string document = temp_path("same_run.json");
  const auto run = run_replaykit({fixture("scheduled_phases.json"), "--warmup", "1", "--iterations",
                                  "5", "--slack-report", "--json-out", document});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = write_temp("same_run.txt", run.out);
  // Comparing the text with itself gives the reference output for every pairing below.
  const auto text_only = run_compare({text, text});
  ASSERT_EQ(text_only.status, 0) << text_only.err;

  for (const auto &[before, after] : std::vector<std::pair<std::string, std::string>>{
           {document, text}, {text, document}, {document, document}}) {
    const auto result = run_compare({before, after, "--fail-on-worse"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The same rows as comparing the text with itself: both phases the
    // same, "noise" with 5 iterations on each side (the document's header
    // gives its iteration count too).
    EXPECT_EQ(result.out, text_only.out) << before << " against " << after;
    const auto lines = output_lines(result.out);
    ASSERT_EQ(lines.size(), 4u) << result.out;
    for (const std::size_t row : {1, 2})
      EXPECT_NE(lines[row].find("  same  "), std::string::npos) << lines[row];
  }

  // The document may come from standard input too.
  const auto piped = run_process("/bin/sh", {"-c", std::string("\"$0\" \"$1\" - < \"$2\""),
                                             REPLAYKIT_COMPARE_BINARY, text, document});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, text_only.out);
}

TEST(Compare, RefusesJsonThatIsNotAReadableRunDocument) {
  const std::string good = write_temp("good_for_json.txt", saved_output(5, {report({})}));
  // The JSON form of report({}), field for field, including the 60-cycle gap.
  const std::string report_object =
      R"({"phase":7,"transfers":4,"destinations":6,"initialHorizonCycles":130,)"
      R"("horizonCycles":100,"endpointLowerBoundCycles":40,"lowerBoundGapCycles":60,)"
      R"("neighborhoodImprovements":1,"rowWords":50,"maximumRowWords":9,)"
      R"("scheduleCodegenMinMs":1.000,"scheduleCodegenMedianMs":1.200,)"
      R"("scheduleCodegenP95Ms":1.500,"scheduleCodegenMaxMs":1.500,"validationMedianMs":0.100,)"
      R"("reused":false,"rowFingerprint":"0123456789abcdef","invariants":"PASS"})";
  // Wraps a report in a run document. The header's iteration count of 5 matches the text side's
  // header, so the times compare as they would between two text outputs.
  const auto document = [&](const std::string &head, const std::string &report) {
    return "{" + head + R"(,"header":{"iterations":5},"phases":[{"estimate":{},"report":)" +
           report + "}]}";
  };
  const std::string valid = write_temp(
      "valid_run.json", document(R"("format":"replaykit-run","formatVersion":1)", report_object));
  const auto accepted = run_compare({good, valid});
  EXPECT_EQ(accepted.status, 0) << accepted.err;
  EXPECT_NE(accepted.out.find("  same  "), std::string::npos) << accepted.out;

  struct Case {
    std::string name;
    std::string text;
    std::string err;
  };
  std::string no_reused = report_object;
  // "reused":false is 14 characters. It is replaced by a string value, which must be refused even
  // though the key is present.
  no_reused.replace(no_reused.find(R"("reused":false)"), 14, R"("reused":"no")");
  const std::vector<Case> cases{
      {"other.json", R"({"traceEvents":[]})",
       "is JSON but not a replaykit run document (no \"format\": \"replaykit-run\")"},
      {"version2.json", document(R"("format":"replaykit-run","formatVersion":2)", report_object),
       "has run document format version 2; this replaykit-compare reads version 1"},
      {"no_reused.json", document(R"("format":"replaykit-run","formatVersion":1)", no_reused),
       "phase entry 0 has no boolean \"reused\" in its report"},
  };
  for (const Case &c : cases) {
    const std::string path = write_temp(c.name, c.text);
    const auto result = run_compare({good, path});
    EXPECT_EQ(result.status, 1) << c.name;
    // An input error exits 1 with "Error: ", the path, then the cause.
    EXPECT_EQ(result.err, "Error: " + path + " " + c.err + "\n");
  }
}

TEST(Compare, ErrorsNameTheInputAndBadCommandLinesShowTheUsage) {
  const std::string good = write_temp("good.txt", saved_output(5, {report({})}));
  // Only a header and a totalMs line, so no report line is present.
  const std::string empty = write_temp("logs_only.txt", "snapshot=a.json tiles=8 phases=0 "
                                                        "warmup=0 iterations=1 repeatAware=true\n"
                                                        "totalMs=0.100\n");
  // Phase 7 is reported twice in one file, which is refused.
  const std::string twice = write_temp("twice.txt", saved_output(5, {report({}), report({})}));
  const std::string missing = temp_path("missing.txt");
  struct ErrorCase {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::vector<ErrorCase> cases{
      {{missing, good}, 1, "Error: cannot read " + missing + ": No such file or directory\n"},
      {{good, empty}, 1, "Error: " + empty + " holds no replaykit report line\n"},
      {{twice, good}, 1, "Error: " + twice + " reports phase 7 more than once\n"},
  };
  for (const ErrorCase &c : cases) {
    const auto result = run_compare(c.args);
    EXPECT_EQ(result.status, c.status) << c.args[0];
    EXPECT_EQ(result.err, c.err);
    // Input errors print nothing on standard output, so no partial table is left behind.
    EXPECT_EQ(result.out, "");
  }
  // Command-line misuse: a single input, an unknown format, a value attached to the flag, both
  // sides on standard input, and --format given twice. Each exits 2 with a lowercase "error: " and
  // the usage, unlike the status-1 input errors above.
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {good},
           {good, good, "--format", "xml"},
           {good, good, "--fail-on-worse=true"},
           {"-", "-"},
           {good, good, "--format", "csv", "--format", "json"},
       }) {
    const auto result = run_compare(args);
    EXPECT_EQ(result.status, 2) << args.back();
    EXPECT_TRUE(result.err.starts_with("error: ")) << result.err;
    EXPECT_NE(result.err.find("Usage: replaykit-compare [OPTIONS] BEFORE AFTER"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
  }
}

} // namespace
} // namespace replaykit_tests
