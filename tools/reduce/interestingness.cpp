/*
 * Sets up the test from the input and then judges candidates against it. for_input takes one of
 * two routes: with a --test script it opens candidate files and requires the script to hold on the
 * input written to slot 0; otherwise it runs the bench in-process and keeps the input's failure
 * and the step it came from. test then picks the route by whether files_ is set, so the two routes
 * never mix within one test.
 */
#include "tools/reduce/interestingness.hpp"

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "bench/run.hpp"
#include "tools/reduce/test_script.hpp"

namespace replaykit_reduce {
namespace {

using replaykit::ContextError;
using vexa_codegen::exchange::ExchangeScheduleSnapshot;

// Gives nullopt when there are no causes, so two errors that both lack causes compare equal on
// this part.
std::optional<std::string_view> first_cause(const ContextError &error) {
  if (error.causes.empty())
    return std::nullopt;
  return error.causes.front();
}

// Only the outermost message and the first cause are compared; input causes {a, b} and candidate
// causes {a, c} still match.
bool same_failure(const ContextError &candidate, const ContextError &input) {
  return candidate.message == input.message && first_cause(candidate) == first_cause(input);
}

// `cause`, message and causes, as the causes of a new outermost message.
ContextError over(std::string message, const ContextError &cause) {
  // The old message becomes the first cause, followed by its own causes: over("x", {m, [c1]})
  // gives {x, [m, c1]}.
  ContextError error{.message = std::move(message), .causes = {cause.message}};
  error.causes.insert(error.causes.end(), cause.causes.begin(), cause.causes.end());
  return error;
}

} // namespace

std::expected<Interestingness, ContextError>
Interestingness::for_input(const ReduceArguments &args, const ExchangeScheduleSnapshot &input) {
  auto bench = InProcessBench::open(args.bench);
  if (!bench)
    return std::unexpected(std::move(bench.error()));
  Interestingness test(args, std::move(*bench));
  const std::string &path = args.bench.snapshot_text;

  if (const auto *script = std::get_if<ScriptTest>(&args.criterion)) {
    if (auto runnable = check_test_script(script->script, script->shown); !runnable)
      return std::unexpected(std::move(runnable.error()));
    auto files = CandidateFiles::create();
    if (!files)
      return std::unexpected(std::move(files.error()));
    test.files_.emplace(std::move(*files));
    // This is recorded before the script runs on the input, because script_holds reads it to
    // decide whether candidates that the checks refuse can count.
    test.input_refused_by_checks_ = !replaykit::check_snapshot(input).has_value();
    auto ending = test.run_script(input, 0);
    if (!ending)
      return std::unexpected(std::move(ending.error()));
    if (!holds(*ending))
      return std::unexpected(ContextError{
          .message = fmt::format("the --test script {} does not hold for {}", script->shown, path),
          .causes = {describe(*ending, script->time_limit)}});
    return test;
  }

  auto outcome = test.bench_.run(input);
  // An input on which the bench succeeds has no failure to keep, so the reduction is refused.
  if (outcome)
    return std::unexpected(replaykit::plain_error(fmt::format(
        "nothing to reduce: the bench completes {} with these options without an error", path)));
  const ContextError &failure = outcome.error().error;
  // Under ErrorMatch the input itself must already contain the text; the bench's own error is kept
  // as the cause so the message shows what it said.
  if (const auto *match = std::get_if<ErrorMatch>(&args.criterion);
      match && replaykit::render(failure).find(match->text) == std::string::npos)
    return std::unexpected(
        over(fmt::format("the bench's error on {} does not contain \"{}\"", path, match->text),
             failure));
  test.input_refused_by_checks_ = outcome.error().step == FailedStep::SnapshotChecks;
  test.input_failure_ = failure;
  return test;
}

std::expected<bool, ContextError> Interestingness::test(const ExchangeScheduleSnapshot &candidate,
                                                        std::size_t slot) const {
  if (files_)
    return script_holds(candidate, slot);
  return shows_failure(bench_.run(candidate));
}

bool Interestingness::shows_failure(const std::expected<void, BenchFailure> &outcome) const {
  if (outcome)
    return false;
  // A candidate that the checks refuse counts only when the input was refused at that same step.
  if (outcome.error().step == FailedStep::SnapshotChecks && !input_refused_by_checks_)
    return false;
  if (const auto *match = std::get_if<ErrorMatch>(&args_->criterion))
    return replaykit::render(outcome.error().error).find(match->text) != std::string::npos;
  // This is reached only under SameFailure, where for_input has set input_failure_ because the
  // bench failed on the input.
  return same_failure(outcome.error().error, *input_failure_);
}

std::expected<ScriptEnding, ContextError>
Interestingness::run_script(const ExchangeScheduleSnapshot &candidate, std::size_t slot) const {
  const auto &script = std::get<ScriptTest>(args_->criterion);
  auto path = files_->write(candidate, slot);
  if (!path)
    return std::unexpected(std::move(path.error()));
  return run_test_script(script.script, *path, script.time_limit);
}

std::expected<bool, ContextError>
Interestingness::script_holds(const ExchangeScheduleSnapshot &candidate, std::size_t slot) const {
  // The checks run in-process first, so a malformed candidate is dropped without a file being
  // written, unless the input itself was refused by them.
  if (!input_refused_by_checks_ && !replaykit::check_snapshot(candidate))
    return false;
  auto ending = run_script(candidate, slot);
  if (!ending)
    return std::unexpected(std::move(ending.error()));
  return holds(*ending);
}

std::string Interestingness::description() const {
  if (const auto *script = std::get_if<ScriptTest>(&args_->criterion))
    return fmt::format("interesting: {} exits with status 0", script->shown);
  if (const auto *match = std::get_if<ErrorMatch>(&args_->criterion))
    return fmt::format("interesting: the bench fails with an error containing \"{}\"", match->text);
  // input_failure_ is set here, since the script route returned above and only SameFailure is
  // left.
  std::string text =
      fmt::format("interesting: the bench fails with \"{}\"", input_failure_->message);
  if (const auto cause = first_cause(*input_failure_))
    text += fmt::format(" caused by \"{}\"", *cause);
  return text;
}

} // namespace replaykit_reduce
