// The reducer's command line: its own options, the bench's options passed
// through to every candidate's run, and the refusals that are the reducer's
// own (exit status 2 with the usage, like the bench's parser errors).
#include "tools/reduce/reduce_arguments.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace replaykit_reduce {
namespace {

// Puts the program name first, because parse_reduce_arguments reads argv as main would, with
// argv[0] as the program. The pointers in argv point into args, so args must not change after the
// loop.
std::variant<ReduceArguments, replaykit::ParseExit> parse(std::vector<std::string> args) {
  args.insert(args.begin(), "replaykit-reduce");
  std::vector<const char *> argv;
  for (const std::string &arg : args)
    argv.push_back(arg.c_str());
  return parse_reduce_arguments(static_cast<int>(argv.size()), argv.data());
}

// An unexpected help or usage exit becomes a test failure that shows its text. The default
// ReduceArguments returned then makes the caller's own checks fail instead of crashing.
ReduceArguments parsed(const std::vector<std::string> &args) {
  auto result = parse(args);
  if (const auto *exit = std::get_if<replaykit::ParseExit>(&result)) {
    ADD_FAILURE() << exit->text;
    return {};
  }
  return std::get<ReduceArguments>(std::move(result));
}

// A bare SNAPSHOT and -o give the defaults: SameFailure, because neither --match nor --test was
// given, and one job.
TEST(ReduceArguments, OwnOptionsAndBenchOptions) {
  const ReduceArguments plain = parsed({"in.json", "-o", "out.json"});
  EXPECT_EQ(plain.bench.snapshot_text, "in.json");
  EXPECT_EQ(plain.output_shown, "out.json");
  EXPECT_TRUE(std::holds_alternative<SameFailure>(plain.criterion));
  EXPECT_EQ(plain.jobs, 1u);

  // Bench options mix freely with the reducer's own, in any order and in the --output=out.json
  // form. --phase may be given twice, and its values collect in order as {3, 5}.
  const ReduceArguments bench = parsed(
      {"--priority", "directional", "in.json", "--phase", "3", "--output=out.json", "--phase", "5",
       "--iterations", "2", "--first-iteration-only", "--match", "overlapping", "--jobs", "4"});
  EXPECT_EQ(bench.bench.strategy,
            vexa_codegen::exchange::FirstScheduleStrategy(vexa_codegen::exchange::GreedyStrategy{
                .priority = vexa_codegen::exchange::GreedyPriority::Directional}));
  EXPECT_EQ(bench.bench.phases, (std::vector<std::uint32_t>{3, 5}));
  EXPECT_EQ(bench.bench.iterations, 2u);
  EXPECT_TRUE(bench.bench.first_iteration_only);
  ASSERT_TRUE(std::holds_alternative<ErrorMatch>(bench.criterion));
  EXPECT_EQ(std::get<ErrorMatch>(bench.criterion).text, "overlapping");
  EXPECT_EQ(bench.jobs, 4u);

  // --timeout 5 becomes a five-second limit. Without --timeout, the Parser's default of 60 seconds
  // applies.
  const ReduceArguments script =
      parsed({"in.json", "-o", "out.json", "--test", "./holds.sh", "--timeout", "5"});
  ASSERT_TRUE(std::holds_alternative<ScriptTest>(script.criterion));
  EXPECT_EQ(std::get<ScriptTest>(script.criterion).shown, "./holds.sh");
  EXPECT_EQ(std::get<ScriptTest>(script.criterion).time_limit, std::chrono::seconds(5));
  EXPECT_EQ(
      std::get<ScriptTest>(parsed({"in.json", "-o", "o", "--test", "t"}).criterion).time_limit,
      std::chrono::seconds(60));
}

// Each case must end in a ParseExit. Refusals come both from the parser (its own checks, the
// bench's registered rules) and from broken_rule after parsing.
TEST(ReduceArguments, BadCommandLinesExitWithStatusTwoAndTheUsage) {
  struct Case {
    std::vector<std::string> args;
    // Part of the message, or empty when the parser's own wording is enough.
    std::string message;
  };
  // The cases cover: no arguments; missing --output; --match together with --test; --timeout
  // without --test; --jobs outside 1 to 1024; --jobs that is not decimal; --jobs given twice;
  // --timeout 0; a bench conflict; a value given to a flag; an unknown option; each file-writing
  // option; and bench options with --test.
  const std::vector<Case> cases = {
      {{}, ""},
      {{"in.json"}, "--output is required"},
      {{"in.json", "-o", "out.json", "--match", "x", "--test", "t.sh"}, ""},
      {{"in.json", "-o", "out.json", "--timeout", "5"}, ""},
      {{"in.json", "-o", "out.json", "--jobs", "0"}, ""},
      {{"in.json", "-o", "out.json", "--jobs", "0x4"}, ""},
      {{"in.json", "-o", "out.json", "--jobs", "2", "--jobs", "3"}, ""},
      {{"in.json", "-o", "out.json", "--test", "t.sh", "--timeout", "0"}, ""},
      {{"in.json", "-o", "out.json", "--priority", "directional", "--select-widths"}, ""},
      {{"in.json", "-o", "out.json", "--first-iteration-only=true"}, "takes no value"},
      {{"in.json", "-o", "out.json", "--bogus"}, ""},
      {{"in.json", "-o", "out.json", "--trace-out", "trace.json"},
       "error: --trace-out writes a file on every bench run; replaykit-reduce does not take it\n"},
      {{"in.json", "-o", "out.json", "--json-out", "run.json"},
       "error: --json-out writes a file on every bench run; replaykit-reduce does not take it\n"},
      {{"in.json", "-o", "out.json", "--select-widths", "--write-selected-snapshot", "w.json"},
       "error: --write-selected-snapshot writes a file on every bench run; replaykit-reduce "
       "does not take it\n"},
      {{"in.json", "-o", "out.json", "--test", "t.sh", "--priority", "directional"},
       "error: --test runs its script on each candidate and takes no bench option: --priority\n"},
      {{"in.json", "-o", "out.json", "--test", "t.sh", "--footprint-only"},
       "error: --test runs its script on each candidate and takes no bench option: "
       "--footprint-only\n"},
  };
  // An empty message is found at position 0 by find, so for those cases only the exit status, the
  // stream and the usage line are checked.
  for (const Case &c : cases) {
    const auto result = parse(c.args);
    // Failures are labelled with the case's last argument, which is usually the one it is about.
    const std::string shown = c.args.empty() ? "(none)" : c.args.back();
    ASSERT_TRUE(std::holds_alternative<replaykit::ParseExit>(result)) << shown;
    const auto &exit = std::get<replaykit::ParseExit>(result);
    EXPECT_EQ(exit.status, 2) << shown;
    EXPECT_FALSE(exit.to_stdout) << shown;
    EXPECT_NE(exit.text.find("Usage: replaykit-reduce [OPTIONS] SNAPSHOT"), std::string::npos)
        << shown;
    EXPECT_NE(exit.text.find(c.message), std::string::npos) << shown << ": " << exit.text;
  }
}

// Help goes to stdout with status 0. It lists both the reducer's options and the bench's, and it
// leaves out the rows of the hidden file-writing options.
TEST(ReduceArguments, HelpListsTheBenchOptionsItTakes) {
  const auto result = parse({"--help"});
  ASSERT_TRUE(std::holds_alternative<replaykit::ParseExit>(result));
  const auto &help = std::get<replaykit::ParseExit>(result);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.to_stdout);
  for (const char *listed : {"--output", "--match", "--test", "--timeout", "--jobs", "--priority",
                             "--stream-words", "--phase", "--portfolio"})
    EXPECT_NE(help.text.find(listed), std::string::npos) << listed;
  // The options that write files are named only in the closing note, which
  // says they are not taken; their rows, with their value names, are gone.
  for (const char *hidden : {"TRACE_OUT", "WRITE_SELECTED_SNAPSHOT", "--version"})
    EXPECT_EQ(help.text.find(hidden), std::string::npos) << hidden;
  // The footer is the only place the file-writing options are named.
  EXPECT_NE(help.text.find("except --write-selected-snapshot, --trace-out and --json-out"),
            std::string::npos);
}

} // namespace
} // namespace replaykit_reduce
