// The bench's run from command line to exit status, and its steps after the
// command line, in the order the run takes them. A tool that runs the bench
// in-process on snapshots it holds (the reducer) calls the same steps.
#pragma once

#include <cstdio>
#include <expected>

#include "bench/arguments.hpp"
#include "bench/context_error.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace replaykit {

class ProgressLine;

int main_entry(int argc, char **argv);

using RunResult = std::expected<void, ContextError>;

// Refuses arguments that no snapshot can run with, before the snapshot is
// opened.
RunResult check_arguments(const Arguments &args);

// Reads the snapshot named by the arguments; a failure names the path as
// given under "open" or "parse", over the cause.
std::expected<vexa_codegen::exchange::ExchangeScheduleSnapshot, ContextError>
read_snapshot(const Arguments &args);

// The checks on a whole snapshot that precede any output.
RunResult check_snapshot(const vexa_codegen::exchange::ExchangeScheduleSnapshot &snapshot);

// The rest of the run on a snapshot that passed `check_snapshot`, with
// arguments that passed `check_arguments`: phase selection, the header, every
// selected phase's footprint step and scheduling runs, the files asked for
// and the closing lines, all printed to `out`. Stops at the first failure.
// `progress`, when given, is told which phase is under way.
RunResult run_checked_snapshot(const Arguments &args,
                               vexa_codegen::exchange::ExchangeScheduleSnapshot snapshot,
                               std::FILE *out, ProgressLine *progress = nullptr);

} // namespace replaykit
