// replaykit-compare: what changed between two saved outputs of replaykit,
// phase by phase. It reads only the two outputs, never the snapshot.
#include <cerrno>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/flag_values.hpp"
#include "tools/compare/comparison_output.hpp"
#include "tools/compare/phase_comparison.hpp"
#include "tools/compare/report_format.hpp"
#include "tools/compare/run_document.hpp"

namespace {

using replaykit_compare::OutputFormat;
using replaykit_report::BenchOutput;

// Shown by --help. The threshold of 5 iterations here matches minimum_significant_iterations,
// which is what compare_outputs actually tests.
constexpr const char *description =
    "Compare two saved outputs of replaykit phase by phase: horizons, the gap to the lower "
    "bound, program sizes and scheduling time. Each side is the text output (lines that are "
    "not report lines are skipped) or the JSON document of --json-out. "
    "A time change is marked significant only when the two runs' [min, p95] ranges do not "
    "overlap and both runs had at least 5 iterations; otherwise it is shown as within noise.";

// Filled by CLI11 during parse. The --format check limits `format` to text, csv or json, and
// fail_on_worse stays false unless --fail-on-worse is given.
struct Arguments {
  std::string before;
  std::string after;
  std::string format = "text";
  bool fail_on_worse = false;
};

// The whole text of `path`, or of standard input for "-"; when it cannot be
// read, the reason.
std::expected<std::string, std::string> read_input(const std::string &path) {
  // Standard input is read to its end, which is why main refuses "-" for both sides: the second
  // read would find nothing left.
  if (path == "-")
    return std::string(std::istreambuf_iterator<char>(std::cin), {});
  std::error_code ignored;
  // Checked before opening so a directory gets a plain message. The error code is ignored: a path
  // that cannot be inspected falls through to the open below, which reports its own reason.
  if (std::filesystem::is_directory(path, ignored))
    return std::unexpected(std::string("Is a directory"));
  // errno is cleared so a value left by earlier calls is not reported. The stream is not bound to
  // set it, hence the "cannot open" fallback.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::unexpected(std::string(errno != 0 ? std::strerror(errno) : "cannot open"));
  std::stringstream text;
  text << in.rdbuf();
  // Only a hard read error counts. An empty file gives empty text, which load then refuses as
  // holding no report line.
  if (in.bad())
    return std::unexpected(std::string("read failed"));
  return text.str();
}

std::string input_name(const std::string &path) { return path == "-" ? "standard input" : path; }

// One run's report lines, or an error message.
std::expected<BenchOutput, std::string> load(const std::string &path) {
  const auto text = read_input(path);
  if (!text)
    return std::unexpected("cannot read " + input_name(path) + ": " + text.error());
  // Either form of a run: the JSON document of --json-out, or the text
  // output with its report lines.
  BenchOutput output;
  // The outer optional is empty when the text is not JSON at all, so it is read as text output. A
  // present error means JSON that is not a readable run document, and it is reported as is.
  if (auto document = replaykit_report::parse_run_document(*text)) {
    if (!*document)
      return std::unexpected(input_name(path) + " " + document->error());
    output = std::move(**document);
  } else {
    output = replaykit_report::parse_bench_output(*text);
  }
  if (output.reports.empty())
    return std::unexpected(input_name(path) + " holds no replaykit report line");
  // compare_outputs pairs lines through a map keyed by phase, so a repeated phase could not be
  // paired unambiguously. It is refused here instead.
  std::set<std::uint32_t> seen;
  for (const auto &report : output.reports)
    if (!seen.insert(report.phase).second)
      return std::unexpected(input_name(path) + " reports phase " + std::to_string(report.phase) +
                             " more than once");
  return output;
}

// Status 2 marks misuse, apart from 1 for an unreadable input or a phase that got worse.
int usage_error(const CLI::App &app, const std::string &message) {
  std::cerr << "error: " << message << "\n\n"
            << CLI::Formatter().make_usage(&app, app.get_name())
            << "\nFor more information, try '--help'.\n";
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  CLI::App app{description, "replaykit-compare"};
  Arguments args;
  app.set_version_flag("-V,--version", "replaykit-compare " REPLAYKIT_VERSION);
  app.add_option("BEFORE", args.before, "Saved output of the earlier run, or - for standard input")
      ->required();
  app.add_option("AFTER", args.after, "Saved output of the later run, or - for standard input")
      ->required();
  app.add_option("--format", args.format, "Output format")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"text", "csv", "json"}))
      ->capture_default_str();
  app.add_flag("--fail-on-worse", args.fail_on_worse,
               "Exit with status 1 when a paired phase's horizon or rowWords grew, or its time "
               "grew significantly");
  // With Throw, giving --format twice is a parse error rather than the last value silently
  // winning.
  for (CLI::Option *option : app.get_options())
    if (option->nonpositional())
      option->multi_option_policy(CLI::MultiOptionPolicy::Throw);

  try {
    replaykit::reject_flag_values(app, argc, argv);
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion &) {
    std::cout << "replaykit-compare " REPLAYKIT_VERSION "\n";
    return 0;
  } catch (const CLI::ParseError &error) {
    return usage_error(app, error.what());
  }
  if (args.before == "-" && args.after == "-")
    return usage_error(app, "only one of BEFORE and AFTER may be - (standard input)");

  // BEFORE is loaded first, and its failure ends the run before AFTER is read.
  const auto before = load(args.before);
  if (!before) {
    std::cerr << "Error: " << before.error() << "\n";
    return 1;
  }
  const auto after = load(args.after);
  if (!after) {
    std::cerr << "Error: " << after.error() << "\n";
    return 1;
  }

  const auto comparison = replaykit_compare::compare_outputs(*before, *after);
  // The IsMember check leaves only these three strings, so the final text branch is reached only
  // for "text".
  const OutputFormat format = args.format == "csv"    ? OutputFormat::csv
                              : args.format == "json" ? OutputFormat::json
                                                      : OutputFormat::text;
  // Printed before the --fail-on-worse check so the comparison is visible even when the exit
  // status is 1.
  std::cout << replaykit_compare::format_comparison(comparison, format) << std::flush;

  // One-sided phases never trigger this, since got_worse returns false for them.
  if (args.fail_on_worse)
    for (const auto &phase : comparison.phases)
      if (replaykit_compare::got_worse(phase))
        return 1;
  return 0;
}
