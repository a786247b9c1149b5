// The run document of --json-out through the built bench: read back with a
// JSON parser, its records rendered as text lines must give exactly the
// lines the same run printed — on every option set the end-to-end tests run
// and on the golden cases — and it is written like the other outputs: after
// the last phase, replacing an earlier file only once it is complete.
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <simdjson.h>

#include "tests/output_lines.hpp"
#include "tests/run_binary.hpp"

namespace replaykit_tests {
namespace {

using simdjson::dom::element;
using simdjson::dom::object;

// One JSON record as its text line: "key=value" pairs in the record's
// order, integers in decimal, other numbers with three decimals, flags as
// true/false, strings as they stand.
std::string fields_line(std::string_view prefix, object record) {
  std::string line(prefix);
  for (const auto field : record) {
    if (!line.empty())
      line += ' ';
    line += std::string(field.key) + "=";
    const element value = field.value;
    switch (value.type()) {
    case simdjson::dom::element_type::UINT64:
      line += std::to_string(value.get_uint64().value());
      break;
    case simdjson::dom::element_type::INT64:
      line += std::to_string(value.get_int64().value());
      break;
    case simdjson::dom::element_type::DOUBLE:
      line += fmt::format("{:.3f}", value.get_double().value());
      break;
    case simdjson::dom::element_type::BOOL:
      line += value.get_bool().value() ? "true" : "false";
      break;
    case simdjson::dom::element_type::STRING:
      line += std::string(value.get_string().value());
      break;
    default:
      ADD_FAILURE() << "field " << field.key << " is not a number, flag or string";
    }
  }
  return line;
}

// The tile dump's lines from its record.
void append_dump_lines(std::vector<std::string> &lines, object dump) {
  const std::uint64_t phase = dump["phase"].get_uint64().value();
  const std::uint64_t tile = dump["logicalTile"].get_uint64().value();
  for (element a : dump["activities"].get_array())
    lines.push_back(fmt::format(
        "phase={} logicalTile={} transfer={} {} cycles={}..{} "
        "memoryEnd={} address=0x{:x} words={}",
        phase, tile, a["transfer"].get_uint64().value(),
        std::string_view(a["kind"].get_string().value()), a["start"].get_uint64().value(),
        a["end"].get_uint64().value(), a["memoryEnd"].get_uint64().value(),
        a["address"].get_uint64().value(), a["words"].get_uint64().value()));
  lines.push_back(fmt::format("phase={} logicalTile={}", phase, tile));
  for (element line : dump["program"].get_array())
    lines.emplace_back(line.get_string().value());
  lines.emplace_back();
}

// The whole document as the text output's lines.
std::vector<std::string> document_lines(const std::string &text) {
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(text);
  element root;
  EXPECT_EQ(parser.parse(padded).get(root), simdjson::SUCCESS) << text;
  EXPECT_EQ(root["format"].get_string().value(), "replaykit-run");
  EXPECT_EQ(root["formatVersion"].get_uint64().value(), 1u);
  std::vector<std::string> lines{fields_line("", root["header"].get_object())};
  for (element phase : root["phases"].get_array()) {
    lines.push_back(fields_line("", phase["estimate"].get_object()));
    element part;
    if (phase["slack"].get(part) == simdjson::SUCCESS)
      for (element record : part.get_array())
        lines.push_back(fields_line("slack", record.get_object()));
    if (phase["dump"].get(part) == simdjson::SUCCESS)
      append_dump_lines(lines, part.get_object());
    if (phase["report"].get(part) == simdjson::SUCCESS)
      lines.push_back(fields_line("", part.get_object()));
    if (phase["portfolio"].get(part) == simdjson::SUCCESS)
      lines.push_back(fields_line("portfolio", part.get_object()));
  }
  if (element summary; root["portfolioSummary"].get(summary) == simdjson::SUCCESS)
    lines.push_back(fields_line("portfolio summary", summary.get_object()));
  lines.push_back(fields_line("", root["tableBytes"].get_object()));
  lines.push_back(fmt::format("totalMs={:.3f}", root["totalMs"].get_double().value()));
  return lines;
}

struct OptionSet {
  std::string snapshot;
  std::vector<std::string> args;
};

// Runs `set` with --json-out and expects the document to read back to the
// very lines the run printed, durations included.
void expect_document_matches_output(const OptionSet &set, const std::string &name) {
  SCOPED_TRACE(name);
  const std::string out = temp_path(name + ".run.json");
  std::filesystem::remove(out);
  std::vector<std::string> args{set.snapshot};
  args.insert(args.end(), set.args.begin(), set.args.end());
  args.insert(args.end(), {"--json-out", out});
  const auto result = run_replaykit(args);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(document_lines(file_contents(out)), output_lines(result.out));
}

// The option sets the end-to-end tests run the bench with, on the fixtures
// they use (the generated snapshot stands for the phase-run tests' own).
TEST(JsonOut, ReadsBackToTheTextLinesOnEveryOptionSet) {
  const std::string scheduled = fixture("scheduled_phases.json");
  const std::string dump = fixture("dump_and_slack.json");
  const std::string paired = fixture("paired_pairs.json");
  const std::string two = fixture("two_phases.json");
  const std::string generated = temp_path("json_sets_generated.json");
  const auto made = run_process(SNAPSHOT_GEN_BINARY, {generated, "--tiles", "24", "--transfers",
                                                      "40", "--phases", "4", "--seed", "12"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::vector<OptionSet> sets = {
      {scheduled, {}},
      {scheduled, {"--iterations", "2"}},
      {scheduled, {"--warmup", "1"}},
      {scheduled, {"--warmup", "1", "--iterations", "4"}},
      {scheduled, {"--warmup", "1", "--iterations", "5"}},
      {scheduled, {"--footprint-only"}},
      {scheduled, {"--first-iteration-only"}},
      {scheduled, {"--stream-words", "8"}},
      {scheduled, {"--portfolio"}},
      {scheduled, {"--portfolio", "--iterations", "3"}},
      {scheduled, {"--portfolio", "--portfolio-jobs", "1", "--footprint-only"}},
      {scheduled, {"--trace-out", temp_path("json_set_trace.json")}},
      {generated, {"--priority", "combined", "--warmup", "2", "--iterations", "5"}},
      {generated, {"--priority", "directional"}},
      {generated, {"--priority", "remaining-combined"}},
      {generated, {"--priority", "remaining-directional"}},
      {generated, {"--stream-words", "16"}},
      {generated, {"--stream-words", "1", "--warmup", "2", "--iterations", "5"}},
      {dump, {"--phase", "5", "--dump-tile", "5"}},
      {dump, {"--phase", "9", "--dump-tile", "5"}},
      {dump, {"--phase", "9", "--slack-report"}},
      {dump, {"--iterations", "3", "--dump-tile", "1"}},
      {dump, {"--slack-report", "--dump-tile", "2"}},
      {dump, {"--phase", "5", "--iterations", "2", "--slack-report"}},
      {paired, {"--select-widths"}},
      {paired, {"--select-widths", "--warmup", "1", "--iterations", "3"}},
      {paired, {"--select-widths", "--replay-cache", "--iterations", "2"}},
      {paired, {"--select-widths", "--replay-cache", "--relocate-by", "0"}},
      {paired, {"--select-widths", "--replay-cache", "--relocate-by", "4", "--iterations", "2"}},
      {paired,
       {"--select-widths", "--replay-cache", "--relocate-by", "16384", "--phase", "2", "--phase",
        "5", "--write-selected-snapshot", temp_path("json_set_selected.json")}},
      {paired,
       {"--footprint-only", "--select-widths", "--write-selected-snapshot",
        temp_path("json_set_empty_selection.json")}},
      {two, {"--footprint-only", "--phase", "3", "--phase", "7", "--dump-tile", "2"}},
      {two, {"--footprint-only", "--phase=3", "--warmup=2", "--iterations=1"}},
      {two, {"--footprint-only", "--priority", "remaining-directional", "--warmup", "0"}},
      {two, {"--footprint-only", "--stream-words", "0"}},
      {two, {"--footprint-only", "--phase", "3", "--first-iteration-only", "--iterations", "5"}},
      {fixture("no_phases.json"), {}},
      {fixture("no_phases.json"), {"--footprint-only"}},
  };
  for (std::size_t i = 0; i < sets.size(); ++i)
    expect_document_matches_output(sets[i], "set" + std::to_string(i));
}

// With logging on, log lines share standard output; the document holds the
// run's records, which are the rest of the lines.
TEST(JsonOut, LeavesLogLinesOut) {
  const std::string out = temp_path("logged_run.json");
  Environment environment;
  environment.changes["VEXA_LOG"] = "debug";
  environment.changes["VEXA_LOG_FORMAT"] = "json";
  const auto result = run_replaykit(
      {fixture("scheduled_phases.json"), "--iterations", "2", "--json-out", out}, environment);
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> records;
  std::size_t log_lines = 0;
  for (const std::string &line : output_lines(result.out)) {
    if (line.starts_with("{"))
      ++log_lines;
    else
      records.push_back(line);
  }
  EXPECT_GT(log_lines, 0u);
  EXPECT_EQ(document_lines(file_contents(out)), records);
}

// The golden cases' snapshots and arguments, where the shared folder has
// them; a case that ends in an error writes no document and is left out.
TEST(JsonOut, ReadsBackToTheTextLinesOnTheGoldenCases) {
  const std::filesystem::path golden =
      std::filesystem::path(REPLAYKIT_SOURCE_DIR).parent_path() / "shared" / "golden";
  if (!std::filesystem::exists(golden))
    GTEST_SKIP() << "no golden cases at " << golden;
  std::size_t cases = 0;
  for (const auto &entry : std::filesystem::directory_iterator(golden)) {
    if (entry.path().extension() != ".args")
      continue;
    const std::string expected =
        file_contents(std::filesystem::path(entry.path()).replace_extension(".expected").string());
    if (expected.find("exit=0\n") == std::string::npos)
      continue;
    OptionSet set{std::filesystem::path(entry.path()).replace_extension(".json").string(), {}};
    for (const std::string &arg : output_lines(file_contents(entry.path().string())))
      if (!arg.empty())
        set.args.push_back(arg);
    expect_document_matches_output(set, entry.path().stem().string());
    ++cases;
  }
  EXPECT_GT(cases, 0u);
}

TEST(JsonOut, FailedRunsAndWritesLeaveAnEarlierFileAsItWas) {
  // A phase that fails ends the run before the document is written.
  const std::string out = write_temp("kept_run.json", "earlier");
  const auto failed =
      run_replaykit({fixture("dump_and_slack.json"), "--dump-tile", "12", "--json-out", out});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(file_contents(out), "earlier");

  // A document that cannot be written ends the run after the report lines,
  // before the closing lines, with the operating-system error alone.
  const auto unwritable = run_replaykit(
      {fixture("dump_and_slack.json"), "--json-out", "/nonexistent-replaykit/run.json"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "Error: No such file or directory (os error 2)\n");
  const auto lines = output_lines(unwritable.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("phase=11 transfers=")) << unwritable.out;

  // A special file is written directly: through a pipe, the document
  // follows the phases' lines on standard output, before the closing lines.
  const auto direct =
      run_process("/bin/sh", {"-c", "\"$0\" \"$1\" --footprint-only --json-out /dev/stdout | cat",
                              REPLAYKIT_BINARY, fixture("two_phases.json")});
  ASSERT_EQ(direct.status, 0) << direct.err;
  const std::size_t start = direct.out.find("{\"format\":\"replaykit-run\"");
  ASSERT_NE(start, std::string::npos) << direct.out;
  const std::size_t end = direct.out.find("estimatedMaximumTableBytes=", start);
  ASSERT_NE(end, std::string::npos) << direct.out;
  auto printed = output_lines(direct.out.substr(0, start) + direct.out.substr(end));
  EXPECT_EQ(document_lines(direct.out.substr(start, end - start)), printed);
}

} // namespace
} // namespace replaykit_tests
