// The trace file through the built bench: one complete event per activity of
// every selected phase, no overlap on any thread, the same bytes on every
// run, report lines as without the option, and the selected snapshot's
// error behaviour.
#include <algorithm>
#include <map>
#include <regex>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>
#include <simdjson.h>

#include "codegen/exchange/snapshot/snapshot_json.hpp"
#include "tests/output_lines.hpp"
#include "tests/run_binary.hpp"
#include "tools/compare/report_format.hpp"

namespace replaykit_tests {
namespace {

using vexa_codegen::exchange::ExchangeItemWidth;

// The run's lines with every millisecond figure blanked.
std::vector<std::string> report_lines(const ProcessResult &result) {
  // Every run fed here must succeed; its output lines come back with timings masked.
  EXPECT_EQ(result.status, 0) << result.err;
  // Matches a figure such as "Ms=12.345" and turns it into "Ms=T", so timing noise does not break
  // comparisons between runs.
  const std::regex milliseconds(R"(Ms=\d+\.\d{3})");
  std::vector<std::string> lines;
  for (const std::string &line : output_lines(result.out))
    lines.push_back(std::regex_replace(line, milliseconds, "Ms=T"));
  return lines;
}

// Per-phase event tallies. The defaulted `==` and the `<<` below let `EXPECT_EQ` compare whole
// maps and print both sides on a mismatch.
struct EventCounts {
  std::size_t sends = 0;
  std::size_t receives = 0;
  std::size_t partner_busy = 0;
  friend bool operator==(const EventCounts &, const EventCounts &) = default;
};

std::ostream &operator<<(std::ostream &out, const EventCounts &counts) {
  return out << counts.sends << " sends, " << counts.receives << " receives, "
             << counts.partner_busy << " partner-busy";
}

// What a phase's trace must hold: a send per transfer, a receive per
// destination, a partner's busy time per paired transfer.
std::map<std::uint64_t, EventCounts> expected_counts(const std::string &snapshot) {
  auto read = vexa_codegen::exchange::read_snapshot_file(snapshot);
  EXPECT_TRUE(read.has_value());
  std::map<std::uint64_t, EventCounts> counts;
  for (const auto &problem : read->phases) {
    // Keyed by the phase number, which the trace uses as its `pid`, so the two maps line up entry
    // for entry.
    EventCounts &phase = counts[problem.phase];
    for (const auto &transfer : problem.transfers) {
      ++phase.sends;
      phase.receives += transfer.destinations.size();
      // Each `Paired64` transfer expects one partner-busy event in addition to its send and
      // receives.
      if (transfer.width == ExchangeItemWidth::Paired64)
        ++phase.partner_busy;
    }
  }
  return counts;
}

// Parses the trace, checks that no two complete events on one thread
// overlap, and counts them per phase.
std::map<std::uint64_t, EventCounts> trace_counts(const std::string &text) {
  simdjson::dom::parser parser;
  // Copies the text into the padded buffer the simdjson parser requires.
  const simdjson::padded_string padded(text);
  simdjson::dom::element root;
  EXPECT_EQ(parser.parse(padded).get(root), simdjson::SUCCESS);
  // Start and end of every complete event, grouped by (phase, thread), for the overlap check
  // below.
  std::map<std::pair<std::uint64_t, std::uint64_t>,
           std::vector<std::pair<std::uint64_t, std::uint64_t>>>
      per_thread;
  std::map<std::uint64_t, EventCounts> counts;
  for (simdjson::dom::element event : root["traceEvents"].get_array()) {
    // Only complete ("X") events are counted. Metadata and instant events are skipped.
    if (event["ph"].get_string().value() != "X")
      continue;
    const std::uint64_t pid = event["pid"].get_uint64().value();
    const std::uint64_t tid = event["tid"].get_uint64().value();
    const std::uint64_t ts = event["ts"].get_uint64().value();
    // A span runs from `ts` to `ts + dur`.
    per_thread[{pid, tid}].emplace_back(ts, ts + event["dur"].get_uint64().value());
    const std::string_view category = event["cat"].get_string().value();
    EventCounts &phase = counts[pid];
    if (category == "Send")
      ++phase.sends;
    else if (category == "Receive")
      ++phase.receives;
    else if (category == "PartnerBusy")
      ++phase.partner_busy;
    else
      ADD_FAILURE() << "unknown category " << category;
    // Receives go on the even threads, sends and partner-busy on the odd;
    // no thread is 0, which importers would merge with the process's own.
    EXPECT_EQ(tid % 2 == 0, category == "Receive") << category << " on thread " << tid;
    EXPECT_NE(tid, 0u);
  }
  // After sorting by start, each span must end no later than the next one starts. Touching is
  // allowed: (0,5) then (5,9) passes, but (0,6) then (5,9) fails.
  for (auto &[thread, spans] : per_thread) {
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
      EXPECT_LE(spans[i - 1].second, spans[i].first)
          << "phase " << thread.first << " thread " << thread.second;
  }
  return counts;
}

TEST(TraceOut, HoldsOneEventPerActivityWithoutOverlapAndTheSameBytesEveryRun) {
  // Both fixtures run with `--iterations 2` and with `--warmup 1`. Adding `--trace-out` must not
  // change the report lines, and the two traces must be byte-identical.
  for (const std::string name : {"dump_and_slack.json", "scheduled_phases.json"}) {
    SCOPED_TRACE(name);
    const std::string snapshot = fixture(name);
    const std::string first = temp_path("first_" + name);
    const std::string second = temp_path("second_" + name);
    const auto plain = report_lines(run_replaykit({snapshot, "--iterations", "2"}));
    EXPECT_EQ(report_lines(run_replaykit({snapshot, "--iterations", "2", "--trace-out", first})),
              plain);
    EXPECT_EQ(report_lines(run_replaykit({snapshot, "--warmup", "1", "--trace-out", second})),
              report_lines(run_replaykit({snapshot, "--warmup", "1"})));

    const std::string text = file_contents(first);
    // Compares per-phase counts built from the snapshot with those read from the trace. Missing or
    // extra phases also fail here.
    EXPECT_EQ(trace_counts(text), expected_counts(snapshot));
    // The second trace came from a `--warmup 1` run and the first from `--iterations 2`, so the
    // trace bytes must not depend on either option.
    EXPECT_EQ(file_contents(second), text);
  }
}

// What a viewer shows of each phase: its span from cycle 0 to the report
// line's horizon, marked on the phase's "phase" track, every event inside
// it, and every thread named after the tile side its number stands for.
TEST(TraceOut, SpansEachPhaseFromCycleZeroToItsHorizonOnNamedThreads) {
  const std::string out = temp_path("span_trace.json");
  const auto result =
      run_replaykit({fixture("paired_pairs.json"), "--select-widths", "--trace-out", out});
  ASSERT_EQ(result.status, 0) << result.err;
  // Horizon cycles per phase, read from every stdout line that parses as a report line.
  std::map<std::uint64_t, std::uint64_t> report_horizons;
  for (const std::string &line : output_lines(result.out))
    if (auto report = replaykit_report::parse_report_line(line))
      report_horizons[report->phase] = report->horizon_cycles;
  ASSERT_FALSE(report_horizons.empty());

  const std::string text = file_contents(out);
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(text);
  simdjson::dom::element root;
  ASSERT_EQ(parser.parse(padded).get(root), simdjson::SUCCESS);
  // `marks` collects instant-event timestamps per phase, and `latest_end` the furthest end of any
  // complete event per phase.
  std::map<std::uint64_t, std::vector<std::uint64_t>> marks;
  std::map<std::uint64_t, std::uint64_t> latest_end;
  for (simdjson::dom::element event : root["traceEvents"].get_array()) {
    const std::string_view ph = event["ph"].get_string().value();
    const std::uint64_t pid = event["pid"].get_uint64().value();
    // Thread-name metadata: the "phase" track must be thread 2945. Every other thread number must
    // match its name, with tile N's tx on 2N+1 and rx on 2N+2. Example: thread 7 is "tile 3 tx"
    // and thread 8 is "tile 3 rx".
    if (ph == "M" && event["name"].get_string().value() == "thread_name") {
      const std::uint64_t tid = event["tid"].get_uint64().value();
      const std::string_view name = event["args"]["name"].get_string().value();
      if (name == "phase") {
        EXPECT_EQ(tid, 2945u);
      } else {
        EXPECT_EQ(name, "tile " + std::to_string((tid - 1) / 2) + (tid % 2 == 1 ? " tx" : " rx"));
      }
    } else if (ph == "i") {
      marks[pid].push_back(event["ts"].get_uint64().value());
    } else if (ph == "X") {
      latest_end[pid] = std::max(latest_end[pid], event["ts"].get_uint64().value() +
                                                      event["dur"].get_uint64().value());
    }
  }
  for (const auto &[phase, horizon] : report_horizons) {
    SCOPED_TRACE(phase);
    // Each phase has exactly two instant marks, at 0 and at its horizon, in that order.
    EXPECT_EQ(marks[phase], (std::vector<std::uint64_t>{0, horizon}));
    EXPECT_LE(latest_end[phase], horizon);
  }
  // The lookups above only add reported phases, so equal sizes mean no phase has marks without a
  // report line.
  EXPECT_EQ(marks.size(), report_horizons.size());
}

TEST(TraceOut, HoldsOnlyTheSelectedPhasesAndTheirSummaries) {
  const std::string out = temp_path("selected_trace.json");
  const auto result =
      run_replaykit({fixture("dump_and_slack.json"), "--phase", "9", "--trace-out", out});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string text = file_contents(out);
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(text);
  simdjson::dom::element root;
  ASSERT_EQ(parser.parse(padded).get(root), simdjson::SUCCESS);
  // The trace's summaries, under `otherData`, must list only phase 9.
  auto phases = root["otherData"]["phases"].get_array();
  ASSERT_EQ(phases.size(), 1u);
  EXPECT_EQ(phases.at(0)["phase"].get_uint64().value(), 9u);
  // The fingerprint is the report line's.
  const std::string fingerprint(phases.at(0)["fingerprint"].get_string().value());
  EXPECT_NE(result.out.find("rowFingerprint=" + fingerprint), std::string::npos) << result.out;
  // Every event, metadata included, must belong to phase 9.
  for (simdjson::dom::element event : root["traceEvents"].get_array())
    EXPECT_EQ(event["pid"].get_uint64().value(), 9u);
}

TEST(TraceOut, NamesTheOptionsThatShapedTheSchedules) {
  const std::string out = temp_path("stream_trace.json");
  const auto result =
      run_replaykit({fixture("scheduled_phases.json"), "--stream-words", "8", "--trace-out", out});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string text = file_contents(out);
  // Pins the exact key order and values of the options summary. An unset priority appears as
  // `null`, and `streamWords` carries the 8 given.
  EXPECT_NE(text.find("\"snapshot\":\"" + fixture("scheduled_phases.json") +
                      "\",\"priority\":null,\"streamWords\":8,\"selectWidths\":false,"
                      "\"firstIterationOnly\":false,\"replayCache\":false,\"relocateBy\":0,"),
            std::string::npos)
      << text.substr(text.find("otherData"));
}

// A trace of a portfolio run shows the kept schedule and says so; without
// the flag the key is absent, so the document is what it was.
TEST(TraceOut, NamesThePortfolioOnlyWhenItChoseTheSchedules) {
  const std::string snapshot = fixture("scheduled_phases.json");
  for (const bool portfolio : {false, true}) {
    const std::string out = temp_path(portfolio ? "portfolio_trace.json" : "plain_trace.json");
    std::vector<std::string> args{snapshot, "--trace-out", out};
    if (portfolio)
      args.emplace_back("--portfolio");
    const auto result = run_replaykit(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string text = file_contents(out);
    // The `portfolio` key sits between `relocateBy` and `phases` only with `--portfolio`. Without
    // it, `phases` follows `relocateBy` directly.
    EXPECT_EQ(text.find("\"relocateBy\":0,\"portfolio\":true,\"phases\":[") != std::string::npos,
              portfolio);
    EXPECT_EQ(text.find("\"relocateBy\":0,\"phases\":[") != std::string::npos, !portfolio);
  }
}

TEST(TraceOut, FailedWriteEndsTheRunAfterTheReportLinesAndKeepsAnEarlierFile) {
  const auto result =
      run_replaykit({fixture("dump_and_slack.json"), "--trace-out", "/nonexistent/trace.json"});
  EXPECT_EQ(result.status, 1);
  // The message carries only the system error and names no path.
  EXPECT_EQ(result.err, "Error: No such file or directory (os error 2)\n");
  const auto lines = output_lines(result.out);
  ASSERT_FALSE(lines.empty());
  // The report lines are printed before the trace write fails, so stdout still ends with phase
  // 11's line.
  EXPECT_TRUE(lines.back().starts_with("phase=11 transfers=")) << result.out;

  // A failing phase writes nothing over an earlier trace.
  const std::string out = write_temp("kept_trace.json", "earlier");
  const auto failed =
      run_replaykit({fixture("dump_and_slack.json"), "--dump-tile", "12", "--trace-out", out});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(file_contents(out), "earlier");
}

TEST(TraceOut, ConflictsWithFootprintOnly) {
  const std::string snapshot = fixture("two_phases.json");
  const std::string out = temp_path("conflict_trace.json");
  // Both option orders are tried. Either message is accepted for either order, and nothing may be
  // printed on stdout.
  for (const auto &args :
       std::vector<std::vector<std::string>>{{snapshot, "--footprint-only", "--trace-out", out},
                                             {snapshot, "--trace-out", out, "--footprint-only"}}) {
    const auto result = run_replaykit(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("error: --footprint-only excludes --trace-out\n") ||
                result.err.starts_with("error: --trace-out excludes --footprint-only\n"))
        << result.err;
  }
}

} // namespace
} // namespace replaykit_tests
