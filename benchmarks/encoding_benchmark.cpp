// Cost of re-encoding a tile after a message is appended at the end of its
// history, resumed from the previous encoding, against encoding the same tile
// from nothing. The resumed encoding shares the previous program's chunks up
// to its last checkpoint, so its cost should barely grow with the history
// (one reference per 128 words for the copy), while the encoding from nothing
// grows with every message and control already placed.
#include <cstdint>
#include <memory>
#include <stdexcept>

#include <benchmark/benchmark.h>

#include "exchange/encoding/encoding.hpp"
#include "exchange/words/instruction_word.hpp"

namespace {

using namespace vexa_exchange;
using encoding::EncodedSchedule;

// A 40-word message every 100 cycles, with a pointer/source pair between
// messages and a single control riding on each message.
struct History {
  Chunked<ScheduledSenderRow> messages;
  Chunked<ReceiveEvent> events;
  std::uint32_t horizon = 0;

  explicit History(std::int64_t count) {
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i)
      append(i);
  }

  void append(std::uint32_t i) {
    const std::uint32_t base = 100 * i;
    const InstructionRow row{layout::phase_entry_sync, explicit_send_word(40, i & 0xFFF, 1),
                             layout::return_word};
    messages.push({row, base + 10, base + 50});
    events.push(ReceiveEvent::xpic(base + 30, 0x123));
    events.push(ReceiveEvent::pic(base + 70, 0x400));
    events.push(ReceiveEvent::xpic(base + 70, 0x640));
    horizon = base + 100;
  }
};

std::shared_ptr<const EncodedSchedule> encode(const History &history) {
  auto encoded =
      encoding::build_scheduled_program(history.messages, history.events, history.horizon, {});
  if (!encoded)
    throw std::runtime_error(encoded.error().to_string());
  return std::make_shared<const EncodedSchedule>(std::move(*encoded));
}

void BM_EncodeAppendResumed(benchmark::State &state) {
  const History history(state.range(0));
  const auto base = encode(history);
  const auto count = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    History changed = history;
    changed.append(count);
    const encoding::EncodingBase resume{base, history.messages.len(), history.events.len()};
    auto encoded = encoding::build_scheduled_program(changed.messages, changed.events,
                                                     changed.horizon, resume);
    benchmark::DoNotOptimize(encoded);
  }
  state.SetComplexityN(state.range(0));
}

void BM_EncodeAppendFromNothing(benchmark::State &state) {
  const History history(state.range(0));
  const auto count = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    History changed = history;
    changed.append(count);
    auto encoded =
        encoding::build_scheduled_program(changed.messages, changed.events, changed.horizon, {});
    benchmark::DoNotOptimize(encoded);
  }
  state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_EncodeAppendResumed)->RangeMultiplier(8)->Range(8, 32768)->Complexity();
BENCHMARK(BM_EncodeAppendFromNothing)->RangeMultiplier(8)->Range(8, 32768)->Complexity();
