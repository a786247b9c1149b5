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
#include "bench/trace_writer.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace replaykit {

class PhaseRuns {
public:
  PhaseRuns(const Arguments &args, std::uint16_t tile_count);

  // Runs `problem` as the arguments ask and prints its lines to `out`. Any
  // scheduler or validation error, or a result that differs from the first
  // timed one, ends the phase without a report line. The problem as the
  // first timed run scheduled it is appended to `selected_out`, and the
  // first timed result's timeline to `trace` when there is one.
  std::expected<void, ContextError>
  run(const vexa_codegen::exchange::ExchangeScheduleProblem &problem, std::FILE *out,
      std::vector<vexa_codegen::exchange::ExchangeScheduleProblem> &selected_out,
      TraceDocument *trace = nullptr) const;

private:
  // The views of the first timed result: the slack report, then the tile
  // dump.
  std::expected<void, ContextError>
  show_first_result(const vexa_codegen::exchange::PhysicalExchangePhase &result,
                    std::FILE *out) const;

  const Arguments &args_;
  std::uint16_t tile_count_;
};

} // namespace replaykit
