// Placing transfers through the phase program builder as the scheduler does:
// the full offset search (placement rules plus the encoding proof) followed
// by the append of the proven placement.
//
// BM_PlacePhase places a synthetic but realistic phase on the 1472-tile
// board: point-to-point transfers, ordinary multicasts to 2-8 tiles and
// 64-bit paired multicasts, 1-256 words each. Its "per_placement" counter is
// the time per placement; BM_PlacePhaseDeferred places the same phase
// without the encoding proof.
//
// BM_PlaceAfterHistory measures one more placement on a tile that already
// holds a history of the given number of transfers (half sent, half
// received). Searching is binary and re-encoding resumes from the tile's last
// checkpoint, so the cost should grow far slower than the history; the
// complexity fit reports how it grows.
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "exchange/builder/phase_program_builder.hpp"
#include "exchange/testing/builder_transfers.hpp"

namespace {

using namespace vexa_exchange;

constexpr std::uint16_t board_tiles = 1472;
constexpr std::uint64_t budget = 0x20000000;

using Transfer = test::PlannedTransfer;

class PhaseGenerator {
public:
  explicit PhaseGenerator(std::uint32_t seed) : rng_(seed), topology_(Topology::z410()) {}

  std::uint32_t draw(std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(rng_);
  }
  std::uint16_t tile() { return static_cast<std::uint16_t>(draw(board_tiles)); }

  // 60% point-to-point, 30% multicast, 10% paired.
  std::optional<Transfer> next() {
    const std::uint32_t kind = draw(10);
    const std::uint16_t sender = tile();
    const std::uint32_t words = 1 + draw(256);
    if (kind < 6)
      return point_to_point(sender, other_than(sender), words);
    if (kind < 9)
      return multicast(sender, distinct_tiles(sender, 2 + draw(7), false), words, false);
    return multicast(sender, distinct_tiles(sender, 1 + draw(3), true), words / 2 + 1, true);
  }

  std::optional<Transfer> point_to_point(std::uint16_t sender, std::uint16_t receiver,
                                         std::uint32_t words) {
    if (!topology_.point_to_point(sender, receiver, words))
      return std::nullopt;
    return Transfer{sender,
                    {},
                    {receiver},
                    words,
                    test::point_to_point_plan(topology_, sender, receiver, words)};
  }

  std::uint16_t other_than(std::uint16_t sender) {
    std::uint16_t receiver = tile();
    while (receiver == sender)
      receiver = tile();
    return receiver;
  }

private:
  // `count` distinct tiles other than the sender, or `count` partner pairs
  // avoiding the sender's pair.
  std::vector<std::uint16_t> distinct_tiles(std::uint16_t sender, std::uint32_t count, bool pairs) {
    std::vector<std::uint16_t> tiles;
    while (tiles.size() < (pairs ? 2 * count : count)) {
      const std::uint16_t t = other_than(sender);
      if ((pairs && (t ^ 1) == sender) || std::ranges::find(tiles, t) != tiles.end() ||
          (pairs && std::ranges::find(tiles, t ^ 1) != tiles.end()))
        continue;
      tiles.push_back(t);
      if (pairs)
        tiles.push_back(static_cast<std::uint16_t>(t ^ 1));
    }
    return tiles;
  }

  std::optional<Transfer> multicast(std::uint16_t sender, std::vector<std::uint16_t> receivers,
                                    std::uint32_t items, bool paired) {
    const auto exchange = paired ? topology_.paired_multicast(sender, receivers, items)
                                 : topology_.multicast(sender, receivers, items, 0);
    if (!exchange)
      return std::nullopt;
    std::vector<std::uint32_t> addresses;
    for (std::size_t i = 0; i < receivers.size(); ++i)
      addresses.push_back(8 * draw(0x4000));
    Transfer transfer{sender,
                      {},
                      receivers,
                      items,
                      test::multicast_plan(topology_, sender, receivers, items, addresses, paired)};
    if (paired)
      transfer.reserved.push_back(static_cast<std::uint16_t>(sender ^ 1));
    return transfer;
  }

  std::mt19937 rng_;
  Topology topology_;
};

enum class Search : bool { Deferred, Proven };

// Searches (with the encoding proof unless deferred) and appends; false when
// the search refuses the transfer.
bool place(PhaseProgramBuilder &builder, const Transfer &transfer, std::uint32_t min_offset,
           Search search = Search::Proven) {
  const auto offset =
      search == Search::Proven
          ? builder.earliest_transfer_offset(transfer.routed(), min_offset)
          : builder.earliest_transfer_offset_deferred(transfer.routed(), min_offset);
  if (!offset)
    return false;
  return builder.append_transfer_at(transfer.routed(), *offset).has_value();
}

void place_phase(benchmark::State &state, Search search) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  PhaseGenerator generator(2024);
  std::vector<Transfer> transfers;
  while (transfers.size() < count)
    if (auto transfer = generator.next())
      transfers.push_back(*std::move(transfer));

  std::uint32_t placed = 0;
  std::uint32_t cycles = 0;
  for (auto _ : state) {
    auto builder = PhaseProgramBuilder::create(board_tiles).with_validation_budget(budget);
    placed = 0;
    for (const Transfer &transfer : transfers)
      placed += place(builder, transfer, 0, search) ? 1 : 0;
    cycles = builder.event_cycles();
    benchmark::DoNotOptimize(builder);
  }
  state.counters["placed"] = placed;
  state.counters["phase_cycles"] = cycles;
  state.counters["per_placement"] = benchmark::Counter(
      count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlacePhase(benchmark::State &state) { place_phase(state, Search::Proven); }
BENCHMARK(BM_PlacePhase)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same phase without the encoding proof: the cost of the placement rules
// and the commit alone.
void BM_PlacePhaseDeferred(benchmark::State &state) { place_phase(state, Search::Deferred); }
BENCHMARK(BM_PlacePhaseDeferred)->Arg(5000)->Unit(benchmark::kMillisecond);

// Tile 0 alternately sends to and receives from random tiles, each transfer
// after the previous one, until it holds `history` transfers.
PhaseProgramBuilder builder_with_history(PhaseGenerator &generator, std::uint32_t history) {
  auto builder = PhaseProgramBuilder::create(board_tiles).with_validation_budget(UINT64_MAX);
  std::uint32_t done = 0;
  while (done < history) {
    const std::uint16_t other = generator.other_than(0);
    const bool sends = done % 2 == 0;
    const auto transfer = sends ? generator.point_to_point(0, other, 1 + generator.draw(64))
                                : generator.point_to_point(other, 0, 1 + generator.draw(64));
    if (transfer && place(builder, *transfer, builder.tiles()[0].horizon()))
      ++done;
  }
  return builder;
}

void BM_PlaceAfterHistory(benchmark::State &state) {
  PhaseGenerator generator(7);
  const PhaseProgramBuilder history =
      builder_with_history(generator, static_cast<std::uint32_t>(state.range(0)));
  // One send and one receive at the end of tile 0's history.
  const std::vector<Transfer> next = {*generator.point_to_point(0, 5, 40),
                                      *generator.point_to_point(9, 0, 40)};
  const std::uint32_t frontier = history.tiles()[0].horizon();
  std::size_t which = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PhaseProgramBuilder builder = history;
    (void)builder.tiles()[0].encoded();
    const Transfer &transfer = next[which++ % next.size()];
    state.ResumeTiming();
    benchmark::DoNotOptimize(place(builder, transfer, frontier));
    state.PauseTiming();
    builder = PhaseProgramBuilder::create(0);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PlaceAfterHistory)
    ->RangeMultiplier(4)
    ->Range(64, 16384)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

} // namespace
