// The bench's run from start to exit: parse the command line, read and
// validate the snapshot, select the phases, and run each selected phase's
// footprint step and scheduling runs in snapshot order. The run completes
// every phase or stops at the first failure; lines already printed stay.
#include "bench/run.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "bench/arguments.hpp"
#include "bench/context_error.hpp"
#include "bench/footprint_step.hpp"
#include "bench/json_run_writer.hpp"
#include "bench/line_fields.hpp"
#include "bench/output_file.hpp"
#include "bench/phase_runs.hpp"
#include "bench/portfolio_summary.hpp"
#include "bench/progress_line.hpp"
#include "bench/selected_snapshot_writer.hpp"
#include "bench/timing.hpp"
#include "bench/trace_writer.hpp"
#include "codegen/exchange/problem/snapshot_validation.hpp"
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
  using vexa_codegen::exchange::GreedyStrategy;
  using vexa_codegen::exchange::StreamWaveStrategy;
  TraceSettings settings{.snapshot = args.snapshot_text,
                         .priority = std::nullopt,
                         .stream_words = std::nullopt,
                         .select_widths = args.select_widths,
                         .first_iteration_only = args.first_iteration_only,
                         .replay_cache = args.replay_cache,
                         .relocate_by = args.relocate_by,
                         .portfolio = args.portfolio};
  if (const auto *greedy = std::get_if<GreedyStrategy>(&args.strategy))
    settings.priority = std::string(vexa_codegen::exchange::greedy_priority_name(greedy->priority));
  if (const auto *stream = std::get_if<StreamWaveStrategy>(&args.strategy))
    settings.stream_words = stream->stream_words;
  return settings;
}

LineFields header_fields(const Arguments &args, std::uint16_t tile_count, std::size_t selected) {
  return {
      {"snapshot", args.snapshot_text},
      {"tiles", std::uint64_t{tile_count}},
      {"phases", std::uint64_t{selected}},
      {"warmup", std::uint64_t{args.warmup}},
      {"iterations", std::uint64_t{args.iterations}},
      {"repeatAware", !args.first_iteration_only},
  };
}

RunResult run(const Arguments &args, std::FILE *out, ProgressLine *progress) {
  if (auto checked = check_arguments(args); !checked)
    return checked;
  auto snapshot = read_snapshot(args);
  if (!snapshot)
    return std::unexpected(std::move(snapshot.error()));
  if (auto checked = check_snapshot(*snapshot); !checked)
    return checked;
  return run_checked_snapshot(args, std::move(*snapshot), out, progress);
}

} // namespace

RunResult check_arguments(const Arguments &args) {
  if (args.iterations == 0)
    return std::unexpected(plain_error("--iterations must be nonzero"));
  if (args.portfolio_jobs == 0u)
    return std::unexpected(plain_error("--portfolio-jobs must be nonzero"));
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
  if (auto valid = vexa_codegen::exchange::validate_snapshot(snapshot); !valid)
    return std::unexpected(plain_error(valid.error().to_string()));
  return {};
}

RunResult run_checked_snapshot(const Arguments &args, ExchangeScheduleSnapshot snapshot,
                               std::FILE *out, ProgressLine *progress) {
  if (args.first_iteration_only)
    keep_first_source_addresses(snapshot);
  auto selected = select_phases(args, snapshot);
  if (!selected)
    return std::unexpected(std::move(selected.error()));

  LineFields header = header_fields(args, snapshot.tile_count, selected->size());
  fmt::print(out, "{}", text_line("", header));
  const auto run_start = Clock::now();
  FootprintStep footprint(snapshot.tile_count);
  const PhaseRuns phase_runs(args, snapshot.tile_count);

  // The problems as the first timed run of each phase scheduled them.
  std::vector<ExchangeScheduleProblem> selected_out;
  std::optional<TraceDocument> trace;
  if (args.trace_out)
    trace.emplace(trace_settings(args));
  std::optional<RunDocument> document;
  if (args.json_out)
    document.emplace(std::move(header));
  std::optional<PortfolioSummary> portfolio_summary;
  if (args.portfolio && !args.footprint_only)
    portfolio_summary.emplace(args.strategy);
  const PhaseRecorders recorders{.trace = trace ? &*trace : nullptr,
                                 .document = document ? &*document : nullptr,
                                 .progress = progress,
                                 .portfolio_summary =
                                     portfolio_summary ? &*portfolio_summary : nullptr};
  for (std::size_t position = 0; position < selected->size(); ++position) {
    const ExchangeScheduleProblem &problem = *(*selected)[position];
    if (progress)
      progress->phase(position + 1, selected->size(), problem.phase);
    LineFields estimate = footprint.phase(problem);
    fmt::print(out, "{}", text_line("", estimate));
    if (document)
      document->add_estimate(std::move(estimate));
    if (args.footprint_only)
      continue;
    if (auto ran = phase_runs.run(problem, out, selected_out, recorders); !ran)
      return std::unexpected(std::move(ran.error()));
  }
  // Every phase is through: the line goes before the files are written, so
  // that nothing else shares the terminal with it.
  if (progress)
    progress->finish();
  if (portfolio_summary) {
    LineFields summary = portfolio_summary->fields();
    fmt::print(out, "{}", text_line(portfolio_summary_prefix, summary));
    if (document)
      document->add_portfolio_summary(std::move(summary));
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
  const LineFields table_bytes = footprint.table_bytes();
  // The run document holds the total the last line prints, so the total is
  // taken before the document is written; without the document it is taken
  // at the same point.
  const Milliseconds total{milliseconds_since(run_start)};
  if (document) {
    std::fflush(out);
    if (auto written = write_output_file(*args.json_out, document->text(table_bytes, total));
        !written)
      return std::unexpected(std::move(written.error()));
  }
  fmt::print(out, "{}", text_line("", table_bytes));
  fmt::print(out, "{}", text_line("", {{"totalMs", total}}));
  return {};
}

int main_entry(int argc, char **argv) {
  auto parsed = parse_arguments(argc, argv);
  if (auto *exit = std::get_if<ParseExit>(&parsed)) {
    std::fputs(exit->text.c_str(), exit->to_stdout ? stdout : stderr);
    return exit->status;
  }
  const auto &args = std::get<Arguments>(parsed);
  // The progress line exists only on a terminal; it then also carries
  // standard output, so that it can erase itself before each line.
  std::unique_ptr<ProgressLine> progress;
  if (progress_line_wanted(args.no_progress))
    progress = std::make_unique<ProgressLine>();
  std::FILE *const out = progress ? progress->output() : stdout;
  // Logging is switched on by the variable's presence, whatever its value.
  if (std::getenv("VEXA_LOG") != nullptr)
    vexa_runtime::init_tracing(out);

  auto result = run(args, out, progress.get());
  std::fflush(out);
  // Gone before an error message shares standard error with it.
  if (progress)
    progress->finish();
  std::fflush(stdout);
  if (!result) {
    std::fputs(render(result.error()).c_str(), stderr);
    return 1;
  }
  return 0;
}

} // namespace replaykit
