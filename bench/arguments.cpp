// Command-line parsing with CLI11. Option names, value names, defaults, help
// texts and the conflicts between options are fixed by the bench's
// interface; the parser's own diagnostics are its wording.
#include "bench/arguments.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <CLI/CLI.hpp>

#include "bench/decimal_integer.hpp"
#include "cli/flag_values.hpp"

namespace replaykit {
namespace {

using vexa_codegen::exchange::GreedyStrategy;
using vexa_codegen::exchange::StreamWaveStrategy;

// Adjacent literals join at compile time, so REPLAYKIT_VERSION has to expand to a string literal.
// The same text answers -V/--version through CLI11 and through the CallForVersion exit below.
constexpr const char *version_text = "vexa-tests " REPLAYKIT_VERSION;

} // namespace

// Holds the storage every option writes into and the option handles that finish reads. CLI11 keeps
// references to these fields from registration until parse, so BenchOptions holds this object
// behind a unique_ptr and cannot be copied.
struct BenchOptions::Bindings {
  CLI::App &app;
  Arguments args;
  // Shown in help through capture_default_str and looked up by name in finish even when --priority
  // is absent, so it must stay a name that greedy_priority_named accepts, or finish's value()
  // throws.
  std::string priority = "combined";
  // Staging for options whose Arguments field is an optional or a variant: finish copies each one
  // only when its option was counted, so a zero or empty value here never reads as given.
  std::uint32_t stream_words = 0;
  std::string write_selected_snapshot;
  std::size_t dump_tile = 0;
  std::string trace_out;
  std::string json_out;
  std::uint32_t portfolio_jobs = 0;

  CLI::Option *stream_words_option = nullptr;
  CLI::Option *write_option = nullptr;
  CLI::Option *dump_tile_option = nullptr;
  CLI::Option *trace_option = nullptr;
  CLI::Option *json_option = nullptr;
  CLI::Option *portfolio_jobs_option = nullptr;

  explicit Bindings(CLI::App &app) : app(app) {
    // Required positional; when it is missing, parse throws a CLI::ParseError and parse_arguments
    // returns the exit with status 2.
    app.add_option("SNAPSHOT", args.snapshot_text,
                   "JSON snapshot written by vexa-harness --export-exchange-schedule")
        ->required();

    auto *priority_option =
        app.add_option("--priority", priority,
                       "Offline queue priority experiment, with unchanged timing and validation")
            ->type_name("PRIORITY")
            ->check(CLI::IsMember(
                std::vector<std::string>(vexa_codegen::exchange::greedy_priority_names().begin(),
                                         vexa_codegen::exchange::greedy_priority_names().end())))
            ->capture_default_str();
    // No default is captured: the option's count, not its value, selects stream waves, so
    // --stream-words 0 still replaces the greedy strategy in finish.
    stream_words_option = app.add_option("--stream-words", stream_words,
                                         "Offline address-ordered stream waves, measured in "
                                         "32-bit words")
                              ->type_name("STREAM_WORDS")
                              ->check(decimal_integer);
    // expected(1) with allow_extra_args(false) makes each occurrence take one value, so several
    // phases are given by repeating the option: --phase 3 --phase 7 gives {3, 7} under TakeAll. It
    // is the only non-positional option that the once-only loop below leaves alone.
    app.add_option("--phase", args.phases,
                   "Restrict the benchmark to these physical exchange phase IDs")
        ->type_name("PHASES")
        ->check(decimal_integer)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    auto *footprint_only = app.add_flag("--footprint-only", args.footprint_only,
                                        "Report storage estimates without running the scheduler");
    // The defaults shown in help are the initial values in Arguments, 0 warmup runs and 1
    // iteration, read by capture_default_str.
    app.add_option("--warmup", args.warmup, "Untimed scheduler/codegen runs before measurement")
        ->type_name("WARMUP")
        ->check(decimal_integer)
        ->capture_default_str();
    app.add_option("--iterations", args.iterations,
                   "Timed scheduler/codegen runs per selected phase")
        ->type_name("ITERATIONS")
        ->check(decimal_integer)
        ->capture_default_str();
    app.add_flag("--first-iteration-only", args.first_iteration_only,
                 "Ignore sender addresses after the first Repeat iteration. This reproduces the "
                 "unsafe scheduler behavior used before Repeat-aware memory-element hazard "
                 "checking");
    auto *select_widths =
        app.add_flag("--select-widths", args.select_widths,
                     "Include the production comparison of ordinary and paired transfers");
    write_option = app.add_option("--write-selected-snapshot", write_selected_snapshot,
                                  "Save the selected ordinary/paired transfers for controlled "
                                  "order comparisons")
                       ->type_name("WRITE_SELECTED_SNAPSHOT");
    app.add_flag("--slack-report", args.slack_report,
                 "Report the busiest directional endpoints and gaps between their payloads");
    auto *replay_cache =
        app.add_flag("--replay-cache", args.replay_cache,
                     "Populate the production recipe cache before timing, then measure replay");
    auto *relocate_by =
        app.add_option("--relocate-by", args.relocate_by,
                       "Relocate every source/destination by this many bytes after cache warmup")
            ->type_name("RELOCATE_BY")
            ->check(decimal_integer)
            ->capture_default_str();
    dump_tile_option = app.add_option("--dump-tile", dump_tile,
                                      "Decode the generated exchange program for this logical tile")
                           ->type_name("DUMP_TILE")
                           ->check(decimal_integer);
    trace_option = app.add_option("--trace-out", trace_out,
                                  "Write the phases' timelines as a Trace Event Format file for "
                                  "Perfetto, the DevTools Performance panel or speedscope")
                       ->type_name("TRACE_OUT");

    auto *portfolio = app.add_flag("--portfolio", args.portfolio,
                                   "Also try exact list schedules and the other priorities, keep "
                                   "the shortest, and report it against a tighter lower bound");
    // When this option is absent, finish leaves args.portfolio_jobs empty, which the help text
    // describes as one thread per hardware thread; a given value is passed on unchanged.
    portfolio_jobs_option =
        app.add_option("--portfolio-jobs", portfolio_jobs,
                       "Run the portfolio's candidates on this many threads (default: one per "
                       "hardware thread; 1 runs them one after the other)")
            ->type_name("PORTFOLIO_JOBS")
            ->check(decimal_integer);

    json_option = app.add_option("--json-out", json_out,
                                 "Write the whole run as one JSON document: the header, every "
                                 "phase's records and the closing figures")
                      ->type_name("JSON_OUT");
    app.add_flag("--no-progress", args.no_progress,
                 "Do not show the progress line on standard error (shown only when it is a "
                 "terminal and CI is not set)");

    // The checks use counts, so a default such as priority's "combined" never triggers them:
    // giving --priority together with --select-widths is a parse error, while leaving --priority
    // out is allowed. Taken together, --select-widths and --replay-cache can be given only without
    // --priority, --portfolio and --stream-words.
    priority_option->excludes(select_widths)->excludes(replay_cache);
    portfolio->excludes(select_widths)->excludes(replay_cache);
    portfolio_jobs_option->needs(portfolio);
    stream_words_option->excludes(priority_option)->excludes(select_widths)->excludes(replay_cache);
    // Dependencies chain: --relocate-by needs --replay-cache, which needs --select-widths, so
    // relocation requires both; --portfolio-jobs and --write-selected-snapshot likewise need their
    // parent flag.
    write_option->needs(select_widths);
    replay_cache->needs(select_widths);
    relocate_by->needs(replay_cache);
    // A trace writes the phases' timelines, and --footprint-only does not run the scheduler that
    // produces them.
    trace_option->excludes(footprint_only);

    // Every option but --phase may be given once.
    for (CLI::Option *option : app.get_options())
      if (option->get_name() != "--phase" && option->nonpositional())
        option->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  }

  // Meant to be called once after a successful parse, because it moves args out.
  Arguments finish() {
    args.snapshot = args.snapshot_text;
    // The option's check admits the priority names only.
    args.strategy =
        GreedyStrategy{.priority = vexa_codegen::exchange::greedy_priority_named(priority).value()};
    // Overrides the greedy strategy just set; --priority cannot accompany --stream-words, so no
    // chosen priority is lost.
    if (stream_words_option->count() > 0)
      args.strategy = StreamWaveStrategy{.stream_words = stream_words};
    // Optionals are filled only for options actually given, which keeps nullopt as the mark of
    // absence.
    if (write_option->count() > 0)
      args.write_selected_snapshot = write_selected_snapshot;
    if (dump_tile_option->count() > 0)
      args.dump_tile = dump_tile;
    if (trace_option->count() > 0)
      args.trace_out = trace_out;
    if (json_option->count() > 0)
      args.json_out = json_out;
    if (portfolio_jobs_option->count() > 0)
      args.portfolio_jobs = portfolio_jobs;
    return std::move(args);
  }
};

namespace {

// Builds only the usage line, not the full help, so an error message stays short and points to
// --help instead.
std::string usage_line(const CLI::App &app) {
  return CLI::Formatter().make_usage(&app, app.get_name());
}

} // namespace

// Registration happens in the constructor of Bindings, so this object must be constructed on app
// before app.parse runs.
BenchOptions::BenchOptions(CLI::App &app) : bindings_(std::make_unique<Bindings>(app)) {}

BenchOptions::~BenchOptions() = default;

Arguments BenchOptions::arguments() { return bindings_->finish(); }

// Help and version end with text for standard output and status 0, and any parse error ends with
// text for standard error and status 2; otherwise the result is the parsed Arguments.
std::variant<Arguments, ParseExit> parse_arguments(int argc, const char *const *argv) {
  CLI::App app{"Replay and validate production exchange scheduling without VEXA hardware",
               "vexa-tests"};
  // Added before BenchOptions, so the loop in Bindings also makes -V, like the built-in help flag,
  // a once-only option.
  app.set_version_flag("-V,--version", version_text);
  BenchOptions options(app);
  try {
    // Inside the try, so a CLI::ParseError it throws takes the same error route as one from parse.
    reject_flag_values(app, argc, argv);
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    return ParseExit{app.help(), true, 0};
  } catch (const CLI::CallForVersion &) {
    return ParseExit{std::string(version_text) + "\n", true, 0};
  } catch (const CLI::ParseError &error) {
    // Error layout: the parser's message, a blank line, the usage line and a pointer to --help.
    return ParseExit{"error: " + std::string(error.what()) + "\n\n" + usage_line(app) +
                         "\nFor more information, try '--help'.\n",
                     false, 2};
  }
  // Reached only after a successful parse, while options and its Bindings are still alive.
  return options.arguments();
}

} // namespace replaykit
