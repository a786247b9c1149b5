// The reducer's options come first in the help, then the bench's, which the
// bench registers itself so that their names, checks and conflicts are the
// bench's. Two rules are the reducer's own and are checked after parsing:
// the bench options that write files are not taken (every candidate would
// write them), and `--test` takes no bench option (its script runs the bench
// as it likes).
#include "tools/reduce/reduce_arguments.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "bench/decimal_integer.hpp"
#include "cli/flag_values.hpp"

namespace replaykit_reduce {
namespace {

constexpr const char *description =
    "Shrink a snapshot on which replaykit fails to a 1-minimal one that fails the same way: "
    "with the same outermost message and first cause (the default), with an error containing "
    "--match TEXT, or so that the --test SCRIPT exits with status 0 on it.";

constexpr const char *footer =
    "The bench options are replaykit's (see replaykit --help), except --write-selected-snapshot, "
    "--trace-out and --json-out; every candidate is run through the bench in-process with "
    "them.";

// The bench options that write a file on every run.
constexpr std::array<std::string_view, 3> file_writing_options{"--write-selected-snapshot",
                                                               "--trace-out", "--json-out"};

struct Parser {
  CLI::App app{description, "replaykit-reduce"};
  std::string output;
  std::string match;
  std::string test;
  std::uint32_t time_limit_seconds = 60;
  std::size_t jobs = 1;
  CLI::Option *match_option = nullptr;
  CLI::Option *test_option = nullptr;
  std::vector<CLI::Option *> bench_options;
  std::optional<replaykit::BenchOptions> bench;

  Parser() {
    add_own_options();
    add_bench_options();
  }

  void add_own_options() {
    app.add_option("-o,--output", output,
                   "Where to write the reduced snapshot; an existing file is replaced only once "
                   "the whole snapshot is written")
        ->type_name("OUT")
        ->required();
    match_option = app.add_option("--match", match,
                                  "Keep candidates on which the bench fails with an error whose "
                                  "text contains TEXT, instead of the input's failure")
                       ->type_name("TEXT");
    test_option = app.add_option("--test", test,
                                 "Keep candidates on which SCRIPT, given the candidate snapshot's "
                                 "path, exits with status 0; it takes no bench option")
                      ->type_name("SCRIPT")
                      ->excludes(match_option);
    app.add_option("--timeout", time_limit_seconds,
                   "Seconds one --test run may take; a run that takes longer is killed and its "
                   "candidate is not kept")
        ->type_name("SECONDS")
        ->check(replaykit::decimal_integer)
        ->check(CLI::Range(1u, 86400u))
        ->needs(test_option)
        ->capture_default_str();
    app.add_option("--jobs", jobs,
                   "Candidates tested at once; the result is the same for every number")
        ->type_name("N")
        ->check(replaykit::decimal_integer)
        ->check(CLI::Range(std::size_t{1}, std::size_t{1024}))
        ->capture_default_str();
    app.footer(footer);
  }

  // Registered after the reducer's own, so the bench's rule that every
  // option but --phase is given once covers those too.
  void add_bench_options() {
    const std::vector<CLI::Option *> own = app.get_options();
    bench.emplace(app);
    for (CLI::Option *option : app.get_options())
      if (option->nonpositional() && std::find(own.begin(), own.end(), option) == own.end())
        bench_options.push_back(option);
    app.get_option("SNAPSHOT")
        ->description("Snapshot to reduce: one on which the bench fails, or the --test script "
                      "holds");
    // Hidden from the help, and refused when given; the conflicts they take
    // part in go too, so the help does not name them.
    for (std::string_view name : file_writing_options) {
      CLI::Option *hidden = app.get_option(std::string(name));
      hidden->group("");
      for (CLI::Option *option : app.get_options())
        option->remove_excludes(hidden);
    }
  }

  // The reducer's own rules on the parsed options; the message when one is
  // broken.
  std::optional<std::string> broken_rule() const {
    for (std::string_view name : file_writing_options)
      if (app.get_option(std::string(name))->count() > 0)
        return std::string(name) + " writes a file on every bench run; replaykit-reduce does " +
               "not take it";
    if (test_option->count() > 0)
      for (const CLI::Option *option : bench_options)
        if (option->count() > 0)
          return "--test runs its script on each candidate and takes no bench option: " +
                 option->get_name();
    return std::nullopt;
  }

  Criterion criterion() const {
    if (test_option->count() > 0)
      return ScriptTest{
          .script = test, .shown = test, .time_limit = std::chrono::seconds(time_limit_seconds)};
    if (match_option->count() > 0)
      return ErrorMatch{.text = match};
    return SameFailure{};
  }

  ReduceArguments finish() {
    return {.bench = bench->arguments(),
            .output = output,
            .output_shown = output,
            .criterion = criterion(),
            .jobs = jobs};
  }

  replaykit::ParseExit usage_error(const std::string &message) const {
    return {.text = "error: " + message + "\n\n" +
                    CLI::Formatter().make_usage(&app, app.get_name()) +
                    "\nFor more information, try '--help'.\n",
            .to_stdout = false,
            .status = 2};
  }
};

} // namespace

std::variant<ReduceArguments, replaykit::ParseExit>
parse_reduce_arguments(int argc, const char *const *argv) {
  Parser parser;
  try {
    replaykit::reject_flag_values(parser.app, argc, argv);
    parser.app.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    return replaykit::ParseExit{.text = parser.app.help(), .to_stdout = true, .status = 0};
  } catch (const CLI::ParseError &error) {
    return parser.usage_error(error.what());
  }
  if (auto broken = parser.broken_rule())
    return parser.usage_error(*broken);
  return parser.finish();
}

} // namespace replaykit_reduce
