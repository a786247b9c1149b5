// --portfolio-jobs and the portfolio summary through the built bench: the
// same bytes on standard output, in the trace and in the run document for
// every job count on every workload family; the summary line adding up the
// phases' portfolio lines, in the document too; and the option's checks.
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/output_lines.hpp"
#include "tests/run_binary.hpp"
#include "workload/workload.hpp"

namespace replaykit_tests {
namespace {

// Every duration, whatever it is called, in the lines and in the document.
std::string without_timings(const std::string &text) {
  // The patterns are static, so they are compiled once across all calls. The first blanks line
  // timings such as "Ms=12.345", and the second blanks the JSON form 'Ms":12.345' to 'Ms":T'.
  static const std::regex line_timing(R"(Ms=\d+\.\d{3})");
  static const std::regex json_timing(R"(Ms":\d+\.\d{3})");
  return std::regex_replace(std::regex_replace(text, line_timing, "Ms=T"), json_timing, "Ms\":T");
}

// Splits on single spaces, drops the first `skip` words and maps each remaining key to the text
// after its first '='. A later duplicate key overwrites an earlier one, and a word without '='
// maps to itself because npos+1 wraps to 0. For example, "portfolio summary phases=9
// wins=production:5" with skip 2 gives {phases:9, wins:production:5}.
std::map<std::string, std::string> fields_of(const std::string &line, std::size_t skip) {
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  // The last word ends at line.size(), which moves `at` past the end and stops the loop.
  for (std::size_t word = 0; at <= line.size(); ++word) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (word >= skip) {
      const std::string field = line.substr(at, end - at);
      const std::size_t equals = field.find('=');
      fields[field.substr(0, equals)] = field.substr(equals + 1);
    }
    at = end + 1;
  }
  return fields;
}

// A missing key makes at() throw and a non-numeric value makes stoull throw. Google Test then
// fails the test with the uncaught exception.
std::uint64_t count(const std::map<std::string, std::string> &fields, const std::string &key) {
  return std::stoull(fields.at(key));
}

#ifdef SNAPSHOT_GEN_BINARY

// Each family writes its own two-phase snapshot, named after the family. The check stays nonfatal
// because the function returns the path.
std::string generated(snapshot_gen::Family family, const std::string &tiles,
                      const std::string &transfers) {
  const std::string name(snapshot_gen::to_string(family));
  const std::string path = temp_path("jobs_" + name + ".json");
  const auto made =
      run_process(SNAPSHOT_GEN_BINARY, {path, "--tiles", tiles, "--transfers", transfers,
                                        "--phases", "2", "--family", name});
  EXPECT_EQ(made.status, 0) << made.err;
  return path;
}

struct RunOutput {
  std::string out;
  std::string trace;
  std::string document;
};

// Trace and document paths are named by job count, and each is read back as soon as the run ends.
// The trace is compared without blanking, so it must be byte-identical across job counts. Only the
// output and the document have their timings blanked.
RunOutput run_with_jobs(const std::string &snapshot, const std::string &jobs) {
  const std::string trace = temp_path("jobs_trace_" + jobs + ".json");
  const std::string document = temp_path("jobs_run_" + jobs + ".json");
  const auto result =
      run_replaykit({snapshot, "--portfolio", "--portfolio-jobs", jobs, "--iterations", "2",
                     "--trace-out", trace, "--json-out", document});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  return {.out = without_timings(result.out),
          .trace = file_contents(trace),
          .document = without_timings(file_contents(document))};
}

TEST(PortfolioJobs, EveryJobCountGivesTheSameOutputOnEveryFamily) {
  for (const snapshot_gen::Family family : snapshot_gen::all_families()) {
    const std::string snapshot = generated(family, "32", "80");
    const RunOutput one = run_with_jobs(snapshot, "1");
    // The single-job run must contain a summary, so the comparisons below cannot pass on output
    // that has no portfolio at all.
    ASSERT_NE(one.out.find("portfolio summary"), std::string::npos) << one.out;
    for (const std::string jobs : {"2", "8"}) {
      const RunOutput many = run_with_jobs(snapshot, jobs);
      const std::string where = std::string(snapshot_gen::to_string(family)) + ", " + jobs;
      EXPECT_EQ(many.out, one.out) << where;
      EXPECT_EQ(many.trace, one.trace) << where;
      EXPECT_EQ(many.document, one.document) << where;
    }
  }
}

#endif

// The fixed order in which the portfolio tries its schedules with the
// default priority: production first, then the candidates.
const std::vector<std::string> tried_order{"production",
                                           "exact-start-20",
                                           "exact-start-100",
                                           "exact-finish-0",
                                           "exact-finish-20",
                                           "exact-start-20-reversed",
                                           "greedy-directional",
                                           "greedy-remaining-directional"};

// The summary recomputed from the portfolio lines before it.
std::map<std::string, std::string> expected_summary(const std::vector<std::string> &lines) {
  // The boolean comparisons add 0 or 1. A phase counts as improved when its kept horizon is below
  // production's, and as optimal when it equals the tight lower bound.
  std::uint64_t phases = 0, production = 0, kept = 0, improved = 0, optimal = 0;
  std::map<std::string, std::uint64_t> wins;
  for (const std::string &line : lines) {
    if (!line.starts_with("portfolio phase="))
      continue;
    // Skipping one word drops only "portfolio". The "phase=" field is parsed but not used.
    const auto fields = fields_of(line, 1);
    ++phases;
    production += count(fields, "productionHorizonCycles");
    kept += count(fields, "horizonCycles");
    improved += count(fields, "horizonCycles") < count(fields, "productionHorizonCycles");
    optimal += count(fields, "horizonCycles") == count(fields, "tightLowerBoundCycles");
    ++wins[fields.at("winner")];
  }
  // The map yields each winner once, in alphabetical order, before the sort below reorders them.
  std::vector<std::string> winners;
  for (const auto &[name, won] : wins) {
    EXPECT_NE(std::find(tried_order.begin(), tried_order.end(), name), tried_order.end()) << name;
    winners.push_back(name);
  }
  // A name missing from tried_order gets position tried_order.size() and sorts after every known
  // name. The check above already reports such a name.
  const auto position = [](const std::string &name) {
    return std::find(tried_order.begin(), tried_order.end(), name) - tried_order.begin();
  };
  // Winners are sorted by win count, descending, with ties broken by trial order. For example,
  // greedy-directional:3, production:3 and exact-start-20:1 give
  // "production:3,greedy-directional:3,exact-start-20:1".
  std::sort(winners.begin(), winners.end(), [&](const std::string &a, const std::string &b) {
    return wins[a] != wins[b] ? wins[a] > wins[b] : position(a) < position(b);
  });
  std::string wins_text;
  for (const std::string &name : winners)
    wins_text += (wins_text.empty() ? "" : ",") + name + ":" + std::to_string(wins[name]);
  // savedCycles is the difference of the two sums. For example, 1200 production cycles and 1150
  // kept cycles give 50.
  return {{"phases", std::to_string(phases)},
          {"productionHorizonCycles", std::to_string(production)},
          {"horizonCycles", std::to_string(kept)},
          {"savedCycles", std::to_string(production - kept)},
          {"improvedPhases", std::to_string(improved)},
          {"optimalPhases", std::to_string(optimal)},
          {"wins", wins_text}};
}

TEST(PortfolioSummary, AddsUpThePortfolioLinesAfterTheLastPhase) {
  const std::string document = temp_path("summary_run.json");
  // The bundled example: nine phases, some kept by production and some won
  // by candidates, with ties between their counts.
  const auto result = run_replaykit({std::string(REPLAYKIT_SOURCE_DIR) + "/examples/example.json",
                                     "--portfolio", "--json-out", document});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto lines = output_lines(result.out);
  ASSERT_GE(lines.size(), 3u);
  // After the last phase's portfolio line, before the table-bytes line.
  const std::string &summary = lines[lines.size() - 3];
  ASSERT_TRUE(summary.starts_with("portfolio summary phases=")) << result.out;
  EXPECT_TRUE(lines[lines.size() - 4].starts_with("portfolio phase=")) << result.out;
  // The wins list must contain at least one name:count pair, separated by commas with no spaces.
  const std::regex form(R"(portfolio summary phases=\d+ productionHorizonCycles=\d+ )"
                        R"(horizonCycles=\d+ savedCycles=\d+ improvedPhases=\d+ )"
                        R"(optimalPhases=\d+ wins=[a-z0-9-]+:\d+(,[a-z0-9-]+:\d+)*)");
  EXPECT_TRUE(std::regex_match(summary, form)) << summary;
  // The maps are compared as a whole, so the summary must carry exactly these seven keys, with no
  // extra key and no missing one.
  EXPECT_EQ(fields_of(summary, 2), expected_summary(lines));
  EXPECT_EQ(count(fields_of(summary, 2), "phases"), 9u);

  // The document holds the same fields, typed, between the phases and the
  // table bytes.
  const std::string json = file_contents(document);
  const auto sums = expected_summary(lines);
  // This pins the document's layout exactly. The summary object follows the phases array's closing
  // "\n],", holds its counts as JSON numbers and the wins as a string, and is followed by the
  // tableBytes key on the next line.
  const std::string object = "\n\"portfolioSummary\":{\"phases\":" + sums.at("phases") +
                             ",\"productionHorizonCycles\":" + sums.at("productionHorizonCycles") +
                             ",\"horizonCycles\":" + sums.at("horizonCycles") +
                             ",\"savedCycles\":" + sums.at("savedCycles") +
                             ",\"improvedPhases\":" + sums.at("improvedPhases") +
                             ",\"optimalPhases\":" + sums.at("optimalPhases") + ",\"wins\":\"" +
                             sums.at("wins") + "\"},\n\"tableBytes\":";
  EXPECT_NE(json.find("\n]," + object), std::string::npos) << json;
}

// One selected phase gives a summary of one; without scheduling (footprint
// only) or without --portfolio there is none.
TEST(PortfolioSummary, CountsOnlyScheduledPortfolioPhases) {
  const std::string snapshot = fixture("scheduled_phases.json");
  const auto lines_of = [](const ProcessResult &result) {
    EXPECT_EQ(result.status, 0) << result.err;
    return output_lines(result.out);
  };
  // --phase 3 schedules only that phase, so the summary must count one phase and agree with that
  // phase's single portfolio line.
  const auto one = lines_of(run_replaykit({snapshot, "--portfolio", "--phase", "3"}));
  const auto summaries = std::count_if(one.begin(), one.end(), [](const std::string &line) {
    return line.starts_with("portfolio summary ");
  });
  EXPECT_EQ(summaries, 1);
  for (const std::string &line : one) {
    if (line.starts_with("portfolio summary ")) {
      EXPECT_EQ(fields_of(line, 2), expected_summary(one));
    }
  }
  // Footprint-only runs never schedule, and runs without --portfolio print no portfolio lines, so
  // neither may print a summary.
  for (const auto &args : std::vector<std::vector<std::string>>{
           {snapshot, "--portfolio", "--footprint-only"}, {snapshot}}) {
    const auto result = run_replaykit(args);
    EXPECT_EQ(result.out.find("portfolio summary"), std::string::npos) << result.out;
  }
}

TEST(PortfolioJobs, RefusesZeroAndNeedsThePortfolio) {
  const std::string snapshot = fixture("scheduled_phases.json");
  const auto zero = run_replaykit({snapshot, "--portfolio", "--portfolio-jobs", "0"});
  // Status 1 with an "Error:" message and empty output is the same form the bench uses for run
  // failures.
  EXPECT_EQ(zero.status, 1);
  EXPECT_EQ(zero.out, "");
  EXPECT_EQ(zero.err, "Error: --portfolio-jobs must be nonzero\n");
  // Like --iterations 0: refused before the snapshot is opened.
  const auto missing = run_replaykit({"no-such.json", "--portfolio", "--portfolio-jobs=0"});
  EXPECT_EQ(missing.err, "Error: --portfolio-jobs must be nonzero\n");

  const auto alone = run_replaykit({snapshot, "--portfolio-jobs", "2"});
  // Status 2 with a lowercase "error:" line is the argument parser's refusal, unlike the status-1
  // checks above.
  EXPECT_EQ(alone.status, 2);
  EXPECT_TRUE(alone.err.starts_with("error: --portfolio-jobs requires --portfolio\n")) << alone.err;
  // Negative, non-numeric, oversized and explicitly signed counts are all refused by the parser
  // with status 2 before any output.
  for (const std::string bad : {"-1", "two", "4294967296", "+2"}) {
    const auto result = run_replaykit({snapshot, "--portfolio", "--portfolio-jobs", bad});
    EXPECT_EQ(result.status, 2) << bad;
    EXPECT_EQ(result.out, "") << bad;
  }
}

} // namespace
} // namespace replaykit_tests
