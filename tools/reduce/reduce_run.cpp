// The reducer's run: read the input as the bench reads it, make sure the
// result can be written before any work is done, set the interestingness
// test up from the input, reduce, write the result and print the closing
// lines. A failure ends the run in the bench's error layout with exit
// status 1; a bad command line exits with status 2 and the usage.
#include "tools/reduce/reduce_run.hpp"

#include <cstdio>
#include <expected>

#include <fmt/format.h>

#include "bench/context_error.hpp"
#include "bench/run.hpp"
#include "bench/timing.hpp"
#include "codegen/exchange/snapshot/file_replacement.hpp"
#include "codegen/exchange/snapshot/snapshot_json.hpp"
#include "tools/reduce/interestingness.hpp"
#include "tools/reduce/ordered_judge.hpp"
#include "tools/reduce/reduce_arguments.hpp"
#include "tools/reduce/reducer.hpp"
#include "tools/reduce/reduction_report.hpp"

namespace replaykit_reduce {
namespace {

using replaykit::ContextError;
using replaykit::RunResult;
using vexa_codegen::exchange::os_error_text;

ContextError write_failure(const ReduceArguments &args, std::string cause) {
  return {.message = fmt::format("write {}", args.output_shown), .causes = {std::move(cause)}};
}

// Refuses an OUT that cannot be written before the reduction starts. Opening
// the replacement creates its temporary file beside OUT, which dropping the
// replacement removes again; OUT itself is left as it is.
RunResult check_writable(const ReduceArguments &args) {
  auto replacement = vexa_codegen::exchange::FileReplacement::open(args.output);
  if (!replacement)
    return std::unexpected(write_failure(args, os_error_text(replacement.error())));
  return {};
}

RunResult run(const ReduceArguments &args, replaykit::Clock::time_point start) {
  if (auto checked = replaykit::check_arguments(args.bench); !checked)
    return checked;
  auto input = replaykit::read_snapshot(args.bench);
  if (!input)
    return std::unexpected(std::move(input.error()));
  if (auto writable = check_writable(args); !writable)
    return writable;
  auto interestingness = Interestingness::for_input(args, *input);
  if (!interestingness)
    return std::unexpected(std::move(interestingness.error()));
  fmt::print(stdout, "{}\n", interestingness->description());
  std::fflush(stdout);

  OrderedJudge judge([&](const vexa_codegen::exchange::ExchangeScheduleSnapshot &candidate,
                         std::size_t slot) { return interestingness->test(candidate, slot); },
                     args.jobs);
  const SnapshotSize before = size_of(*input);
  auto reduced = reduce(std::move(*input), judge);
  if (!reduced)
    return std::unexpected(std::move(reduced.error()));
  if (auto written = vexa_codegen::exchange::write_snapshot_file(args.output, reduced->snapshot);
      !written)
    return std::unexpected(write_failure(args, std::move(written.error())));

  fmt::print(stdout, "{}", minimality_line(reduced->checked));
  fmt::print(stdout, "{}",
             reduced_line({.before = before, .after = size_of(reduced->snapshot)}, judge.tests(),
                          replaykit::milliseconds_since(start)));
  return {};
}

} // namespace

int main_entry(int argc, char **argv) {
  const auto start = replaykit::Clock::now();
  auto parsed = parse_reduce_arguments(argc, argv);
  if (const auto *exit = std::get_if<replaykit::ParseExit>(&parsed)) {
    std::fputs(exit->text.c_str(), exit->to_stdout ? stdout : stderr);
    return exit->status;
  }
  auto result = run(std::get<ReduceArguments>(parsed), start);
  std::fflush(stdout);
  if (!result) {
    std::fputs(replaykit::render(result.error()).c_str(), stderr);
    return 1;
  }
  return 0;
}

} // namespace replaykit_reduce
