// Fuzzes the whole scheduling pipeline on small snapshots. Bytes that read
// and validate as a snapshot of at most 16 tiles, 4 phases and 64 transfers
// per phase have every phase scheduled in every mode; anything larger is
// dropped right after reading, before any scheduling, so that the fuzzer
// spends its time on inputs it can run many times a second.
//
// The modes, each run twice from scratch:
// - the greedy scheduler with each of the four queue priorities;
// - stream waves of W 32-bit words, where W is the input's SipHash-1-3 modulo
//   129 (so 0 to 128; 0 must fail with the entry's own "stream wave size must
//   be nonzero"). Deriving W from the hash keeps corpus files plain
//   snapshots, usable by the reader target too, while every mutation of an
//   input tries another wave size;
// - width selection through the recipe cache, on the phase with every
//   transfer made ordinary (the cache refuses phases that are already
//   paired), followed by a replay of the recipe the first run stored.
//
// Properties, each an abort with a clear message when broken:
// - a run either finishes or fails with one of the scheduler's own errors;
//   an `Invariant` error is the scheduler contradicting itself and counts as
//   a fault;
// - `validate_exchange_schedule` passes on every finished phase, replays
//   included, against the problem as scheduled;
// - the two runs of a mode give equal finished phases, or the same error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "codegen/exchange/entry/schedule_entry.hpp"
#include "codegen/exchange/problem/snapshot_validation.hpp"
#include "codegen/exchange/reuse/exchange_schedule_cache.hpp"
#include "codegen/exchange/snapshot/snapshot_json.hpp"
#include "codegen/exchange/validate/schedule_validation.hpp"
#include "fuzz/fuzz_failure.hpp"
#include "runtime/siphash.hpp"

namespace {

using replaykit_fuzz::fuzz_failure;
using namespace vexa_codegen::exchange;

constexpr std::uint16_t max_tiles = 16;
constexpr std::size_t max_phases = 4;
constexpr std::size_t max_transfers_per_phase = 64;
constexpr std::uint32_t stream_word_choices = 129;

bool small_enough(const ExchangeScheduleSnapshot &snapshot) {
  if (snapshot.tile_count > max_tiles || snapshot.phases.size() > max_phases)
    return false;
  for (const auto &problem : snapshot.phases)
    if (problem.transfers.size() > max_transfers_per_phase)
      return false;
  return true;
}

// What one run of a mode is called in failure messages.
struct RunName {
  std::uint32_t phase;
  std::string mode;
};

[[noreturn]] void fail(const RunName &run, std::string_view what) {
  fuzz_failure(fmt::format("phase {} {}: {}", run.phase, run.mode, what));
}

// A run's error must be one of the scheduler's own, not a broken invariant.
void check_error(const RunName &run, const ExchangeLoweringError &error) {
  if (error.kind() == ExchangeLoweringError::Kind::Invariant)
    fail(run, "scheduler invariant error: " + error.to_string());
  if (error.to_string().empty())
    fail(run, "scheduler error without a text");
}

void check_valid(const RunName &run, std::uint16_t tile_count,
                 const ExchangeScheduleProblem &problem, const PhysicalExchangePhase &phase) {
  if (auto valid = validate_exchange_schedule(tile_count, problem, phase); !valid)
    fail(run, "validation failed: " + valid.error().to_string());
}

// Compares the outcomes of two runs of one mode: equal results, or the same
// error.
template <typename Result, typename Same>
void check_same(const RunName &run, const Result &first, const Result &second, Same same) {
  if (first.has_value() != second.has_value())
    fail(run, "one of two identical runs failed");
  if (!first) {
    if (first.error().to_string() != second.error().to_string())
      fail(run, "two identical runs failed differently");
    return;
  }
  if (!same(*first, *second))
    fail(run, "two identical runs gave different phases");
}

void run_entry(std::uint16_t tile_count, const ExchangeScheduleProblem &problem, std::uint8_t mode,
               std::uint32_t stream_words, const RunName &run) {
  const auto first =
      schedule_exchange_problem_with_priority(tile_count, problem, mode, stream_words);
  const auto second =
      schedule_exchange_problem_with_priority(tile_count, problem, mode, stream_words);
  check_same(run, first, second, std::equal_to<>());
  if (!first) {
    check_error(run, first.error());
    return;
  }
  check_valid(run, tile_count, problem, *first);
}

void run_width_selection(std::uint16_t tile_count, const ExchangeScheduleProblem &problem) {
  ExchangeScheduleProblem ordinary = problem;
  for (auto &transfer : ordinary.transfers)
    transfer.width = ExchangeItemWidth::Word32;
  const RunName run{problem.phase, "width selection"};

  reuse::ExchangeScheduleCache cache;
  const auto first = cache.schedule_problem(tile_count, ordinary);
  const auto second = reuse::ExchangeScheduleCache().schedule_problem(tile_count, ordinary);
  check_same(run, first, second, [](const auto &a, const auto &b) {
    return a.problem == b.problem && a.phase == b.phase;
  });
  if (!first) {
    check_error(run, first.error());
    return;
  }
  check_valid(run, tile_count, first->problem, first->phase);

  const RunName replay_run{problem.phase, "width selection replay"};
  const auto replay = cache.schedule_problem(tile_count, ordinary);
  if (!replay) {
    check_error(replay_run, replay.error());
    return;
  }
  check_valid(replay_run, tile_count, replay->problem, replay->phase);
}

void run_stream_waves(std::uint16_t tile_count, const ExchangeScheduleProblem &problem,
                      std::uint32_t stream_words) {
  const RunName run{problem.phase, fmt::format("stream waves of {} words", stream_words)};
  if (stream_words != 0) {
    run_entry(tile_count, problem, stream_wave_mode, stream_words, run);
    return;
  }
  const auto refused =
      schedule_exchange_problem_with_priority(tile_count, problem, stream_wave_mode, 0);
  if (refused)
    fail(run, "a stream wave size of 0 was accepted");
  check_error(run, refused.error());
  if (refused.error().kind() == ExchangeLoweringError::Kind::InvalidSnapshot &&
      refused.error().text() != "stream wave size must be nonzero")
    fail(run, "a stream wave size of 0 was refused with " + refused.error().to_string());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const auto snapshot = parse_snapshot(bytes);
  if (!snapshot || !small_enough(*snapshot) || !validate_snapshot(*snapshot))
    return -1; // not a small valid snapshot: keep it out of the corpus
  const auto stream_words = static_cast<std::uint32_t>(
      vexa_runtime::siphash13(std::as_bytes(std::span(data, size))) % stream_word_choices);

  for (const auto &problem : snapshot->phases) {
    for (std::uint8_t priority = 0; priority < stream_wave_mode; ++priority)
      run_entry(snapshot->tile_count, problem, priority, 0,
                {problem.phase, fmt::format("greedy priority {}", priority)});
    run_stream_waves(snapshot->tile_count, problem, stream_words);
    run_width_selection(snapshot->tile_count, problem);
  }
  return 0;
}
