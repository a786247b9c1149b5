// The bench's run from start to exit: parse the command line, read and
// validate the snapshot, select the phases, and run each selected phase's
// footprint step and scheduling runs in snapshot order. The run completes
// every phase or stops at the first failure; lines already printed stay.
#include "bench/run.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "bench/arguments.hpp"
#include "bench/context_error.hpp"
#include "bench/footprint_step.hpp"
#include "bench/phase_runs.hpp"
#include "bench/selected_snapshot_writer.hpp"
#include "bench/timing.hpp"
#include "bench/trace_writer.hpp"
#include "codegen/exchange/snapshot/snapshot_json.hpp"
#include "runtime/tracing.hpp"

namespace replaykit {
namespace {

using vexa_codegen::exchange::ExchangeScheduleProblem;
using vexa_codegen::exchange::ExchangeScheduleSnapshot;
using vexa_codegen::exchange::SnapshotReadError;

// Keeps only the first Repeat iteration's sender address of every transfer.
void keep_first_source_addresses(ExchangeScheduleSnapshot &snapshot) {
  for (auto &problem : snapshot.phases)
    for (auto &transfer : problem.transfers)
      if (transfer.source_addresses.size() > 1)
        transfer.source_addresses.erase(transfer.source_addresses.begin() + 1,
                                        transfer.source_addresses.end());
}

std::expected<std::vector<const ExchangeScheduleProblem *>, ContextError>
select_phases(const Arguments &args, const ExchangeScheduleSnapshot &snapshot) {
  const std::set<std::uint32_t> wanted(args.phases.begin(), args.phases.end());
  if (wanted.size() < args.phases.size())
    return std::unexpected(plain_error("--phase contains a duplicate phase ID"));
  for (std::uint32_t id : wanted) {
    const bool present = std::any_of(snapshot.phases.begin(), snapshot.phases.end(),
                                     [id](const auto &problem) { return problem.phase == id; });
    if (!present)
      return std::unexpected(plain_error(fmt::format("snapshot does not contain phase {}", id)));
  }
  std::vector<const ExchangeScheduleProblem *> selected;
  for (const auto &problem : snapshot.phases)
    if (wanted.empty() || wanted.contains(problem.phase))
      selected.push_back(&problem);
  return selected;
}

TraceSettings trace_settings(const Arguments &args) {
  std::optional<std::string> priority;
  if (!args.stream_words)
    priority = std::string(to_string(args.priority));
  return {args.snapshot_text,        std::move(priority), args.stream_words, args.select_widths,
          args.first_iteration_only, args.replay_cache,   args.relocate_by,  args.portfolio};
}

RunResult run(const Arguments &args) {
  if (auto checked = check_arguments(args); !checked)
    return checked;
  auto snapshot = read_snapshot(args);
  if (!snapshot)
    return std::unexpected(std::move(snapshot.error()));
  if (auto checked = check_snapshot(*snapshot); !checked)
    return checked;
  return run_checked_snapshot(args, std::move(*snapshot), stdout);
}

} // namespace

RunResult check_arguments(const Arguments &args) {
  if (args.iterations == 0)
    return std::unexpected(plain_error("--iterations must be nonzero"));
  return {};
}

std::expected<ExchangeScheduleSnapshot, ContextError> read_snapshot(const Arguments &args) {
  auto snapshot = vexa_codegen::exchange::read_snapshot_file(args.snapshot);
  if (!snapshot) {
    const bool opening = snapshot.error().stage == SnapshotReadError::Stage::Open;
    return std::unexpected(
        ContextError{fmt::format("{} {}", opening ? "open" : "parse", args.snapshot_text),
                     {std::move(snapshot.error().cause)}});
  }
  return std::move(*snapshot);
}

RunResult check_snapshot(const ExchangeScheduleSnapshot &snapshot) {
  if (auto valid = snapshot.validate(); !valid)
    return std::unexpected(plain_error(valid.error().to_string()));
  return {};
}

RunResult run_checked_snapshot(const Arguments &args, ExchangeScheduleSnapshot snapshot,
                               std::FILE *out) {
  if (args.first_iteration_only)
    keep_first_source_addresses(snapshot);
  auto selected = select_phases(args, snapshot);
  if (!selected)
    return std::unexpected(std::move(selected.error()));

  fmt::print(out, "snapshot={} tiles={} phases={} warmup={} iterations={} repeatAware={}\n",
             args.snapshot_text, snapshot.tile_count, selected->size(), args.warmup,
             args.iterations, !args.first_iteration_only);
  const auto run_start = Clock::now();
  FootprintStep footprint(snapshot.tile_count);
  const PhaseRuns phase_runs(args, snapshot.tile_count);

  // The problems as the first timed run of each phase scheduled them.
  std::vector<ExchangeScheduleProblem> selected_out;
  std::optional<TraceDocument> trace;
  if (args.trace_out)
    trace.emplace(trace_settings(args));
  for (const ExchangeScheduleProblem *problem : *selected) {
    footprint.phase(*problem, out);
    if (args.footprint_only)
      continue;
    if (auto ran = phase_runs.run(*problem, out, selected_out, trace ? &*trace : nullptr); !ran)
      return std::unexpected(std::move(ran.error()));
  }

  if (args.write_selected_snapshot) {
    // The report lines must be out before a failed write ends the run.
    std::fflush(out);
    if (auto written = write_selected_snapshot(*args.write_selected_snapshot, snapshot,
                                               std::move(selected_out));
        !written)
      return std::unexpected(std::move(written.error()));
  }
  if (trace) {
    // Like the selected snapshot: once every phase is through, after the
    // report lines are out.
    std::fflush(out);
    if (auto written = write_trace_file(*args.trace_out, trace->text()); !written)
      return std::unexpected(std::move(written.error()));
  }
  footprint.finish(out);
  fmt::print(out, "totalMs={:.3f}\n", milliseconds_since(run_start));
  return {};
}

int main_entry(int argc, char **argv) {
  auto parsed = parse_arguments(argc, argv);
  if (auto *exit = std::get_if<ParseExit>(&parsed)) {
    std::fputs(exit->text.c_str(), exit->to_stdout ? stdout : stderr);
    return exit->status;
  }
  const auto &args = std::get<Arguments>(parsed);
  // Logging is switched on by the variable's presence, whatever its value.
  if (std::getenv("VEXA_LOG") != nullptr)
    vexa_runtime::init_tracing();

  auto result = run(args);
  std::fflush(stdout);
  if (!result) {
    std::fputs(render(result.error()).c_str(), stderr);
    return 1;
  }
  return 0;
}

} // namespace replaykit
