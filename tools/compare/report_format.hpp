// The bench's report line read back from its saved output: one parser for
// the format, used by replaykit-compare and by the bench's end-to-end tests.
// Only a line with exactly the report line's keys, in their order, ending in
// "invariants=PASS", is a report line; everything else a run prints (log
// lines, estimate, slack and dump lines) is skipped by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace replaykit_report {

struct ReportLine {
  std::uint32_t phase = 0;
  std::uint64_t transfers = 0;
  std::uint64_t destinations = 0;
  std::uint64_t initial_horizon_cycles = 0;
  std::uint64_t horizon_cycles = 0;
  std::uint64_t endpoint_lower_bound_cycles = 0;
  std::uint64_t lower_bound_gap_cycles = 0;
  std::uint64_t neighborhood_improvements = 0;
  std::uint64_t row_words = 0;
  std::uint64_t maximum_row_words = 0;
  double schedule_codegen_min_ms = 0;
  double schedule_codegen_median_ms = 0;
  double schedule_codegen_p95_ms = 0;
  double schedule_codegen_max_ms = 0;
  double validation_median_ms = 0;
  bool reused = false;
  std::string row_fingerprint;
};

// The report line `line` holds, or nothing when it is not one.
std::optional<ReportLine> parse_report_line(std::string_view line);

// The `iterations=` count of a header line
// ("snapshot=... tiles=... phases=... warmup=... iterations=N repeatAware=..."),
// or nothing when `line` is not a header line.
std::optional<std::uint64_t> parse_header_iterations(std::string_view line);

// What one saved run of the bench holds: its timed iterations per phase
// (from its header line, if it has one) and its report lines in output order.
struct BenchOutput {
  std::optional<std::uint64_t> iterations;
  std::vector<ReportLine> reports;
};

BenchOutput parse_bench_output(std::string_view text);

} // namespace replaykit_report
