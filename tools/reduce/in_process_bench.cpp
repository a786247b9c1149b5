/*
 * Opens a sink for the bench's lines, then runs a snapshot held in memory through the snapshot
 * checks and the checked run, tagging any error with the step that produced it.
 */
#include "tools/reduce/in_process_bench.hpp"

#include <cerrno>

#include "bench/run.hpp"
#include "codegen/exchange/snapshot/snapshot_json.hpp"

namespace replaykit_reduce {

std::expected<InProcessBench, replaykit::ContextError>
InProcessBench::open(const replaykit::Arguments &args) {
  // The "e" mode flag asks for close-on-exec, and errno from a failed open becomes the error's
  // cause.
  std::FILE *sink = std::fopen("/dev/null", "we");
  if (sink == nullptr)
    return std::unexpected(
        replaykit::ContextError{"open /dev/null", {vexa_codegen::exchange::os_error_text(errno)}});
  return InProcessBench(args, sink);
}

std::expected<void, BenchFailure>
InProcessBench::run(const vexa_codegen::exchange::ExchangeScheduleSnapshot &snapshot) const {
  // The run goes ahead only on a snapshot the checks accept, so a refusal is reported as
  // SnapshotChecks and never as Run.
  if (auto checked = replaykit::check_snapshot(snapshot); !checked)
    return std::unexpected(
        BenchFailure{.step = FailedStep::SnapshotChecks, .error = std::move(checked.error())});
  if (auto ran = replaykit::run_checked_snapshot(*args_, snapshot, sink_.get()); !ran)
    return std::unexpected(BenchFailure{.step = FailedStep::Run, .error = std::move(ran.error())});
  return {};
}

} // namespace replaykit_reduce
