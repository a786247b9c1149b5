// The interestingness test of one reduction, set up from the input: what the
// input's bench run ended with decides what every candidate must show. A
// candidate that the snapshot checks refuse is never interesting unless the
// input itself was refused by them, so that a failure deep in the scheduler
// is not traded for a malformed snapshot that happens to match.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "bench/context_error.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"
#include "tools/reduce/candidate_files.hpp"
#include "tools/reduce/in_process_bench.hpp"
#include "tools/reduce/reduce_arguments.hpp"
#include "tools/reduce/test_script.hpp"

namespace replaykit_reduce {

class Interestingness {
public:
  // Judges the input under the arguments' criterion; refuses it, with the
  // reason, when it is not interesting. `args` must outlive the test.
  static std::expected<Interestingness, replaykit::ContextError>
  for_input(const ReduceArguments &args,
            const vexa_codegen::exchange::ExchangeScheduleSnapshot &input);

  // Whether `candidate` is interesting, judged in `slot` of the judge. Safe
  // to call on several threads at once with different slots.
  std::expected<bool, replaykit::ContextError>
  test(const vexa_codegen::exchange::ExchangeScheduleSnapshot &candidate, std::size_t slot) const;

  // What the reduction keeps, as the reducer's first line says it.
  std::string description() const;

private:
  Interestingness(const ReduceArguments &args, InProcessBench bench)
      : args_(&args), bench_(std::move(bench)) {}

  // The bench's verdict on a candidate under the in-process criteria.
  bool shows_failure(const std::expected<void, BenchFailure> &outcome) const;
  std::expected<bool, replaykit::ContextError>
  script_holds(const vexa_codegen::exchange::ExchangeScheduleSnapshot &candidate,
               std::size_t slot) const;
  // Writes the candidate to the slot's file and runs the script on it.
  std::expected<ScriptEnding, replaykit::ContextError>
  run_script(const vexa_codegen::exchange::ExchangeScheduleSnapshot &candidate,
             std::size_t slot) const;

  const ReduceArguments *args_;
  InProcessBench bench_;
  // The input's failure, which `SameFailure` compares with.
  std::optional<replaykit::ContextError> input_failure_;
  bool input_refused_by_checks_ = false;
  // Where `--test` candidates are written.
  std::optional<CandidateFiles> files_;
};

} // namespace replaykit_reduce
