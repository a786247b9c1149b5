// Reading and estimating a large snapshot against a raw simdjson parse of the
// same file. The file is named by REPLAYKIT_THROUGHPUT_SNAPSHOT (set by
// benchmarks/footprint_throughput.sh, which also generates it); without it
// these benchmarks report that they were skipped.
//
// RawSimdjsonParse   loading the file and building simdjson's DOM: the floor.
// SnapshotRead       the bench's reader: file to snapshot records.
// FootprintOnly      what `replaykit --footprint-only` does between start and
//                    exit: read, validate, and estimate every phase.
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "codegen/estimate/exchange_storage.hpp"
#include "codegen/exchange/problem/snapshot_validation.hpp"
#include "codegen/exchange/snapshot/snapshot_json.hpp"

namespace {

const char *snapshot_path(benchmark::State &state) {
  const char *path = std::getenv("REPLAYKIT_THROUGHPUT_SNAPSHOT");
  if (path == nullptr)
    state.SkipWithError("REPLAYKIT_THROUGHPUT_SNAPSHOT is not set");
  return path;
}

void set_bytes(benchmark::State &state, const char *path) {
  simdjson::padded_string text;
  if (simdjson::padded_string::load(path).get(text) == simdjson::SUCCESS)
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void RawSimdjsonParse(benchmark::State &state) {
  const char *path = snapshot_path(state);
  if (path == nullptr)
    return;
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::padded_string text;
    if (simdjson::padded_string::load(path).get(text) != simdjson::SUCCESS) {
      state.SkipWithError("cannot load the snapshot");
      return;
    }
    simdjson::dom::element document;
    if (parser.parse(text).get(document) != simdjson::SUCCESS) {
      state.SkipWithError("cannot parse the snapshot");
      return;
    }
    benchmark::DoNotOptimize(document);
  }
  set_bytes(state, path);
}
BENCHMARK(RawSimdjsonParse)->Unit(benchmark::kMillisecond);

void SnapshotRead(benchmark::State &state) {
  const char *path = snapshot_path(state);
  if (path == nullptr)
    return;
  for (auto _ : state) {
    auto snapshot = vexa_codegen::exchange::read_snapshot_file(path);
    if (!snapshot) {
      state.SkipWithError(snapshot.error().cause.c_str());
      return;
    }
    benchmark::DoNotOptimize(snapshot->phases.data());
  }
  set_bytes(state, path);
}
BENCHMARK(SnapshotRead)->Unit(benchmark::kMillisecond);

void FootprintOnly(benchmark::State &state) {
  const char *path = snapshot_path(state);
  if (path == nullptr)
    return;
  for (auto _ : state) {
    auto snapshot = vexa_codegen::exchange::read_snapshot_file(path);
    if (!snapshot || !vexa_codegen::exchange::validate_snapshot(*snapshot)) {
      state.SkipWithError("the snapshot does not read or validate");
      return;
    }
    vexa_codegen::estimate::ExchangeStorageEstimator estimator(snapshot->tile_count);
    for (const auto &problem : snapshot->phases)
      benchmark::DoNotOptimize(estimator.add_phase(problem));
    benchmark::DoNotOptimize(estimator.maximum_bytes());
  }
  set_bytes(state, path);
}
BENCHMARK(FootprintOnly)->Unit(benchmark::kMillisecond);

} // namespace
