// Row timing as the phase program builder uses it: reading a transfer's rows
// once per placement, and placing a receiver's window at many candidate
// offsets while searching for the earliest one. Also the receive-event
// lowering the encoder runs between messages.
#include <cstdint>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "exchange/fabric/receive_row_timing.hpp"
#include "exchange/fabric/receive_window.hpp"
#include "exchange/fabric/sender_row_timing.hpp"
#include "exchange/testing/row_shapes.hpp"
#include "exchange/words/receive_lowering.hpp"

namespace {

using namespace vexa_exchange;

void BM_SenderRowTiming(benchmark::State &state) {
  const InstructionRow row = test::point_sender_row(40, 4148);
  for (auto _ : state)
    benchmark::DoNotOptimize(sender_row_timing(row, 0));
}
BENCHMARK(BM_SenderRowTiming);

void BM_ReceiveRowTiming(benchmark::State &state) {
  const InstructionRow row = test::point_receiver_row(100, 12, 1409, 0x100);
  for (auto _ : state)
    benchmark::DoNotOptimize(receive_row_timing(row, 0));
}
BENCHMARK(BM_ReceiveRowTiming);

// One window per candidate offset, following a previous contiguous receive.
void BM_ScheduledReceiveWindow(benchmark::State &state) {
  const ReceiveRowTiming timing = *receive_row_timing(test::point_receiver_row(100, 12, 1409), 0);
  LastReceive last;
  last.has_next_address = true;
  last.next_address = 0;
  std::uint32_t offset = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scheduled_receive_window(timing, offset, 100, last));
    offset = (offset + 1) & 0xFFFFF;
  }
}
BENCHMARK(BM_ScheduledReceiveWindow);

// A tile's receive controls for `state.range(0)` back-to-back point receives,
// lowered with SENDPICP alignment as the encoder does.
void BM_LowerReceiveEvents(benchmark::State &state) {
  std::vector<ReceiveEvent> events;
  std::uint32_t time = 113;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    events.push_back(ReceiveEvent::xpic(time, 66));
    events.push_back(ReceiveEvent::pic(time + 20, 0x100));
    events.push_back(ReceiveEvent::xpic(time + 20, 0x640));
    time += 200;
  }
  std::vector<std::uint32_t> words;
  words.reserve(events.size() * 4 + 8);
  for (auto _ : state) {
    words.clear();
    VectorWordSink sink(words);
    std::uint32_t now = 0;
    if (!lower_receive_events(sink, now, events, time, SendPicPairAlignment::EvenWordIndex)) {
      state.SkipWithError("lowering failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events.size()));
}
BENCHMARK(BM_LowerReceiveEvents)->Arg(16)->Arg(1024);

} // namespace
