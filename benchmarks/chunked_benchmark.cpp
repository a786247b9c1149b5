// Cost of copying a sequence and then changing the copy, as the phase program
// builder does when it tries a placement on a copied tile schedule. With
// shared chunks the copy costs one reference per 128 elements and the change
// copies one chunk; a plain vector pays for every element. The chunked
// benchmarks fit their complexity against the number of chunks (the "BigO"
// line is the cost per chunk: one reference taken and released), the vector
// baseline against the number of elements.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "exchange/chunked.hpp"

namespace {

using vexa_exchange::Chunked;

Chunked<std::uint32_t> filled(std::int64_t count) {
  Chunked<std::uint32_t> words;
  for (std::int64_t i = 0; i < count; ++i)
    words.push(static_cast<std::uint32_t>(i));
  return words;
}

std::int64_t chunks(const benchmark::State &state) {
  constexpr auto chunk_size = static_cast<std::int64_t>(Chunked<std::uint32_t>::chunk_size);
  return (state.range(0) + chunk_size - 1) / chunk_size;
}

// Clones a filled sequence and applies `modify` to the clone, as the builder
// does with a tile schedule.
template <typename Modify> void clone_and(benchmark::State &state, Modify modify) {
  const auto source = filled(state.range(0));
  for (auto _ : state) {
    auto copy = source.clone();
    modify(copy);
    benchmark::DoNotOptimize(copy);
  }
  state.SetComplexityN(chunks(state));
}

void BM_ChunkedCloneAndPush(benchmark::State &state) {
  clone_and(state, [](auto &copy) { copy.push(7); });
}

// Shortening the copy by one element copies the (shared) last chunk only.
void BM_ChunkedCloneAndTruncate(benchmark::State &state) {
  clone_and(state, [](auto &copy) { copy.truncate(copy.len() - 1); });
}

// Removing near the end touches the last two chunks only.
void BM_ChunkedCloneAndRemoveNearEnd(benchmark::State &state) {
  clone_and(state, [](auto &copy) { benchmark::DoNotOptimize(copy.remove(copy.len() - 130)); });
}

void BM_VectorCopyAndPush(benchmark::State &state) {
  std::vector<std::uint32_t> source(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto copy = source;
    copy.push_back(7);
    benchmark::DoNotOptimize(copy);
  }
  state.SetComplexityN(state.range(0));
}

void sizes(benchmark::internal::Benchmark *benchmark) {
  benchmark->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);
}

BENCHMARK(BM_ChunkedCloneAndPush)->Apply(sizes);
BENCHMARK(BM_ChunkedCloneAndTruncate)->Apply(sizes);
BENCHMARK(BM_ChunkedCloneAndRemoveNearEnd)->Apply(sizes);
BENCHMARK(BM_VectorCopyAndPush)->Apply(sizes);

} // namespace
