// One phase's runs. The timed interval of a run covers the scheduler/codegen
// call alone, and validation has an interval of its own: the comparison with
// the reference, keeping and dropping results and printing stay outside both.
#include "bench/phase_runs.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "bench/determinism_check.hpp"
#include "bench/portfolio_line.hpp"
#include "bench/rank_statistics.hpp"
#include "bench/report_line.hpp"
#include "bench/slack_report.hpp"
#include "bench/tile_dump.hpp"
#include "bench/timing.hpp"
#include "bench/width_path.hpp"
#include "codegen/exchange/entry/schedule_entry.hpp"
#include "codegen/exchange/entry/schedule_portfolio.hpp"
#include "codegen/exchange/validate/schedule_validation.hpp"
#include "runtime/invariant.hpp"

namespace replaykit {
namespace {

using vexa_codegen::exchange::ExchangeLoweringError;
using vexa_codegen::exchange::ExchangeScheduleProblem;
using vexa_codegen::exchange::LoweringResult;
using vexa_codegen::exchange::PhysicalExchangePhase;
using vexa_codegen::exchange::PortfolioReport;

// One worker per hardware thread unless --portfolio-jobs says otherwise.
vexa_codegen::exchange::WorkerCount portfolio_workers(const Arguments &args) {
  if (args.portfolio_jobs)
    return vexa_codegen::exchange::WorkerCount(*args.portfolio_jobs);
  return vexa_codegen::exchange::WorkerCount::hardware();
}

std::unexpected<ContextError> lowering_failure(const ExchangeLoweringError &error) {
  return std::unexpected(plain_error(error.to_string()));
}

} // namespace

PhaseRuns::PhaseRuns(const Arguments &args, std::uint16_t tile_count)
    : args_(args), tile_count_(tile_count) {
  // The run refuses an iteration count of 0 before any phase; the report
  // needs at least one timed result.
  VEXA_INVARIANT(args.iterations > 0, "timed iterations are nonzero");
}

std::expected<void, ContextError> PhaseRuns::show_first_result(const PhysicalExchangePhase &result,
                                                               std::FILE *out,
                                                               RunDocument *document) const {
  if (args_.slack_report) {
    auto records = slack_fields(result);
    std::fputs(slack_lines(records).c_str(), out);
    if (document)
      document->add_slack(std::move(records));
  }
  if (args_.dump_tile) {
    auto dump = tile_dump(result, *args_.dump_tile);
    if (!dump)
      return std::unexpected(std::move(dump.error()));
    std::fputs(tile_dump_text(*dump).c_str(), out);
    if (document)
      document->add_dump(std::move(*dump));
  }
  return {};
}

std::expected<void, ContextError> PhaseRuns::run(const ExchangeScheduleProblem &problem,
                                                 std::FILE *out,
                                                 std::vector<ExchangeScheduleProblem> &selected_out,
                                                 const PhaseRecorders &recorders) const {
  ProgressLine *const progress = recorders.progress;
  // The width path prepares the phase (fills its recipe cache, relocates the
  // working problem) and replaces each run by its cache call, which also
  // returns the problem as scheduled. On the plain path the problem as
  // scheduled is the working problem itself.
  std::optional<WidthPath> widths;
  if (args_.select_widths) {
    if (progress && args_.replay_cache)
      progress->stage(ProgressStage::Preparation);
    auto prepared = WidthPath::prepare(args_, tile_count_, problem);
    if (!prepared)
      return std::unexpected(std::move(prepared.error()));
    widths.emplace(std::move(*prepared));
  }
  const ExchangeScheduleProblem &working = widths ? widths->working_problem() : problem;
  // The portfolio's figures of the latest run, when the portfolio is asked
  // for; they are part of the result the determinism check compares.
  std::optional<PortfolioReport> portfolio;
  const auto schedule_once = [&]() -> LoweringResult<PhysicalExchangePhase> {
    if (widths)
      return widths->run();
    if (args_.portfolio) {
      // Inside the timed interval: the progress line only records the name.
      vexa_codegen::exchange::CandidateObserver on_candidate;
      if (progress)
        on_candidate = [progress](std::string_view name) { progress->candidate(name); };
      auto kept = vexa_codegen::exchange::schedule_exchange_problem_with_portfolio(
          tile_count_, working, args_.strategy, portfolio_workers(args_), on_candidate);
      if (!kept)
        return std::unexpected(std::move(kept.error()));
      portfolio = kept->report;
      return std::move(kept->phase);
    }
    return vexa_codegen::exchange::schedule_exchange_problem(tile_count_, working, args_.strategy);
  };
  const auto scheduled = [&]() -> const ExchangeScheduleProblem & {
    return widths ? widths->scheduled_problem() : working;
  };
  const auto validate = [&](const PhysicalExchangePhase &result) {
    return vexa_codegen::exchange::validate_exchange_schedule(tile_count_, scheduled(), result);
  };

  for (std::size_t run = 0; run < args_.warmup; ++run) {
    if (progress)
      progress->stage(ProgressStage::Warmup, run + 1, args_.warmup);
    auto result = schedule_once();
    if (!result)
      return lowering_failure(result.error());
    if (auto valid = validate(*result); !valid)
      return lowering_failure(valid.error());
  }

  std::vector<Clock::duration> schedule_samples;
  std::vector<Clock::duration> validation_samples;
  schedule_samples.reserve(args_.iterations);
  validation_samples.reserve(args_.iterations);
  // The first timed result is the reference; later ones are kept only until
  // the next, so that the last can be reported.
  std::optional<PhysicalExchangePhase> reference;
  std::optional<PhysicalExchangePhase> latest;
  std::optional<PortfolioReport> reference_portfolio;

  for (std::size_t iteration = 0; iteration < args_.iterations; ++iteration) {
    // Before the instant is taken: a drawing this causes is not timed.
    if (progress)
      progress->stage(ProgressStage::Timed, iteration + 1, args_.iterations);
    auto start = Clock::now();
    auto result = schedule_once();
    schedule_samples.push_back(Clock::now() - start);
    if (!result)
      return lowering_failure(result.error());

    start = Clock::now();
    auto valid = validate(*result);
    validation_samples.push_back(Clock::now() - start);
    if (!valid)
      return lowering_failure(valid.error());

    if (!reference) {
      reference = std::move(*result);
      reference_portfolio = portfolio;
      selected_out.push_back(scheduled());
      // Outside both timed intervals, like everything the reference feeds.
      if (recorders.trace)
        recorders.trace->add_phase(*reference);
      // The first timed result also feeds the slack report and then the tile
      // dump, when those are asked for.
      if (auto shown = show_first_result(*reference, out, recorders.document); !shown)
        return shown;
      continue;
    }
    if (!same_scheduler_output(*reference, *result) || portfolio != reference_portfolio)
      return std::unexpected(plain_error(fmt::format(
          "phase {} scheduler/codegen output changed between identical runs", working.phase)));
    latest = std::move(*result);
  }

  const PhysicalExchangePhase &last = latest ? *latest : *reference;
  auto report = report_fields(scheduled(), last, RankedSamples(std::move(schedule_samples)),
                              RankedSamples(std::move(validation_samples)));
  fmt::print(out, "{}", text_line("", report));
  if (recorders.document)
    recorders.document->add_report(std::move(report));
  if (portfolio) {
    auto line = portfolio_fields(working.phase, *portfolio);
    fmt::print(out, "{}", text_line(portfolio_prefix, line));
    if (recorders.document)
      recorders.document->add_portfolio(std::move(line));
    if (recorders.portfolio_summary)
      recorders.portfolio_summary->add(*portfolio);
  }
  return {};
}

} // namespace replaykit
