// The scheduling runs of one selected phase: untimed warm-up runs, then timed
// runs, each validated against the exchange invariants and compared with the
// first timed result, and the phase's report line from the last one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <vector>

#include "bench/arguments.hpp"
#include "bench/context_error.hpp"
#include "bench/json_run_writer.hpp"
#include "bench/portfolio_summary.hpp"
#include "bench/progress_line.hpp"
#include "bench/trace_writer.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace replaykit {

// Where a phase's results go besides its lines; each is optional.
struct PhaseRecorders {
  // The first timed result's timeline.
  TraceDocument *trace = nullptr;
  // The phase's records, as typed fields.
  RunDocument *document = nullptr;
  // Told which run and candidate are under way.
  ProgressLine *progress = nullptr;
  // Counts the phase's portfolio line, with --portfolio.
  PortfolioSummary *portfolio_summary = nullptr;
};

class PhaseRuns {
public:
  PhaseRuns(const Arguments &args, std::uint16_t tile_count);

  // Runs `problem` as the arguments ask and prints its lines to `out`. Any
  // scheduler or validation error, or a result that differs from the first
  // timed one, ends the phase without a report line. The problem as the
  // first timed run scheduled it is appended to `selected_out`; the
  // recorders get what they record.
  std::expected<void, ContextError>
  run(const vexa_codegen::exchange::ExchangeScheduleProblem &problem, std::FILE *out,
      std::vector<vexa_codegen::exchange::ExchangeScheduleProblem> &selected_out,
      const PhaseRecorders &recorders = {}) const;

private:
  // The views of the first timed result: the slack report, then the tile
  // dump.
  std::expected<void, ContextError>
  show_first_result(const vexa_codegen::exchange::PhysicalExchangePhase &result, std::FILE *out,
                    RunDocument *document) const;

  const Arguments &args_;
  std::uint16_t tile_count_;
};

} // namespace replaykit
