// Shared machinery of the workload families: per-tile memory to place
// payloads in, payload lengths with a realistic spread, tile picking, and the
// transfer list of the phase being built.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/exchange/snapshot/snapshot.hpp"
#include "workload/random.hpp"

namespace snapshot_gen {

using vexa_codegen::exchange::ExchangeItemWidth;
using vexa_codegen::exchange::ExchangeScheduleDestination;
using vexa_codegen::exchange::ExchangeScheduleTransfer;

// Bytes of tile memory the generated addresses stay within; far below the
// 32-bit limit, so no address + payload can overflow.
inline constexpr std::uint32_t tile_memory_bytes = 0x80000;
inline constexpr std::uint32_t maximum_words = 4148;

class PhaseBuilder {
public:
  PhaseBuilder(std::uint16_t tile_count, std::uint32_t transfer_budget, Random &random);

  std::uint16_t tile_count() const { return tile_count_; }
  Random &random() { return random_; }
  std::uint32_t budget() const { return budget_; }
  bool full() const { return transfers_.size() >= budget_; }

  // Places `words` words on `tile`, aligned to `alignment` bytes, after the
  // tile's previous allocation; memory is reused from the bottom once the top
  // is reached, as a real allocator's lifetimes would allow.
  std::uint32_t allocate(std::uint16_t tile, std::uint32_t words, std::uint32_t alignment);
  // Leaves a gap of a few words on `tile`, so its next receive is not
  // contiguous with the previous one.
  void skip(std::uint16_t tile);

  // A payload length: mostly short, some longer than one 64-word send, a few
  // up to the maximum. `even` keeps it a whole number of 64-bit items.
  std::uint32_t payload_words(bool even);
  std::uint16_t any_tile();
  // `count` distinct tiles, none of them in `excluded`.
  std::vector<std::uint16_t> distinct_tiles(std::size_t count,
                                            const std::vector<std::uint16_t> &excluded);
  // An even tile whose partner (tile + 1) is a tile too.
  std::uint16_t pair_base();

  // Adds a transfer unless the phase is full.
  void add(ExchangeScheduleTransfer transfer);
  std::vector<ExchangeScheduleTransfer> take() { return std::move(transfers_); }

private:
  std::uint16_t tile_count_;
  std::uint32_t budget_;
  Random &random_;
  std::vector<std::uint32_t> memory_cursor_;
  std::vector<ExchangeScheduleTransfer> transfers_;
};

} // namespace snapshot_gen
