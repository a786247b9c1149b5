// The bench run in-process on a snapshot held in memory, through the calls
// replaykit makes once it has read its file: the snapshot checks, then the
// run with the given arguments. The run's lines are discarded; what matters
// to the reducer is whether and how it fails, and at which of the two steps.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <memory>

#include "bench/arguments.hpp"
#include "bench/context_error.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace replaykit_reduce {

enum class FailedStep : std::uint8_t {
  // The checks on the whole snapshot refused it before any output.
  SnapshotChecks,
  // Phase selection, a phase's footprint step or scheduling runs.
  Run,
};

struct BenchFailure {
  FailedStep step = FailedStep::Run;
  replaykit::ContextError error;
};

class InProcessBench {
public:
  // The bench with `args`, which passed `replaykit::check_arguments` and
  // must outlive it. Fails when the sink for its lines cannot be opened.
  static std::expected<InProcessBench, replaykit::ContextError>
  open(const replaykit::Arguments &args);

  // One run on `snapshot`. Several runs may go on at once on other threads.
  std::expected<void, BenchFailure>
  run(const vexa_codegen::exchange::ExchangeScheduleSnapshot &snapshot) const;

private:
  struct CloseFile {
    void operator()(std::FILE *file) const { std::fclose(file); }
  };

  InProcessBench(const replaykit::Arguments &args, std::FILE *sink) : args_(&args), sink_(sink) {}

  const replaykit::Arguments *args_;
  // Standard I/O locks the stream for each call, so the runs of several
  // threads can share it.
  std::unique_ptr<std::FILE, CloseFile> sink_;
};

} // namespace replaykit_reduce
