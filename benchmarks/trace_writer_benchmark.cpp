// Writing a phase's timeline against scheduling it. The trace is built from
// the reference result after the timed runs, so it must cost well under one
// scheduling run of the same phase.
//
// Both benchmarks take the same generated mixed phase on the 1472-tile board
// with the argument's number of transfers: BM_TraceSchedule is one greedy
// run of the entry point, BM_TraceWrite builds that result's trace document
// and writes it to a file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>

#include <benchmark/benchmark.h>

#include "bench/trace_writer.hpp"
#include "codegen/exchange/entry/schedule_entry.hpp"
#include "runtime/invariant.hpp"
#include "workload/workload.hpp"

namespace {

using namespace vexa_codegen::exchange;

constexpr std::uint16_t board_tiles = 1472;

const ExchangeScheduleProblem &generated_phase(std::int64_t transfers) {
  static std::map<std::int64_t, ExchangeScheduleProblem> phases;
  auto found = phases.find(transfers);
  if (found == phases.end()) {
    auto phase = snapshot_gen::generate_phase(snapshot_gen::Family::Mixed, board_tiles,
                                              static_cast<std::uint32_t>(transfers), 1);
    VEXA_INVARIANT(phase.has_value(), "benchmark phase generates");
    found = phases.emplace(transfers, std::move(*phase)).first;
  }
  return found->second;
}

void BM_TraceSchedule(benchmark::State &state) {
  const ExchangeScheduleProblem &problem = generated_phase(state.range(0));
  for (auto _ : state) {
    auto phase = schedule_exchange_problem_with_priority(board_tiles, problem, 0, 0);
    VEXA_INVARIANT(phase.has_value(), "benchmark phase schedules");
    benchmark::DoNotOptimize(phase);
  }
}

void BM_TraceWrite(benchmark::State &state) {
  auto phase =
      schedule_exchange_problem_with_priority(board_tiles, generated_phase(state.range(0)), 0, 0);
  VEXA_INVARIANT(phase.has_value(), "benchmark phase schedules");
  const auto path = std::filesystem::temp_directory_path() / "replaykit_trace_benchmark.json";
  std::size_t bytes = 0;
  for (auto _ : state) {
    replaykit::TraceDocument trace({"benchmark.json", "combined", {}, false, false, false, 0});
    trace.add_phase(*phase);
    const std::string text = trace.text();
    bytes = text.size();
    auto written = replaykit::write_trace_file(path, text);
    VEXA_INVARIANT(written.has_value(), "benchmark trace writes");
  }
  std::filesystem::remove(path);
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_TraceSchedule)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceWrite)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
