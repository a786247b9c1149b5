// One transfer as the conflict bounds see it: every cycle is counted from its
// first sent item, the one instant two transfers of any relation can be
// compared at. Placing a transfer at offset o moves its whole relative timing
// by o, so these differences hold for every placement.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codegen/exchange/hazards/memory_element.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/transfer_profile.hpp"

namespace vexa_codegen::exchange {

// The transfer's receive window on one destination tile.
struct ReceiveSide {
  std::uint16_t tile = 0;
  // From the first sent item to the receiver's first payload cycle; negative
  // where the receiver's route is shorter than the sender's lead-in.
  std::int64_t latency = 0;
  // From the first sent item to the window's horizon, where the receive's
  // write into its memory elements ends.
  std::int64_t window_end = 0;
  // The elements the receive writes, ascending.
  std::vector<hazards::ExchangeMemoryElement> elements;
};

struct SeparationProfile {
  // The earliest cycle of the first sent item: the earliest offset the
  // dependency chains allow plus the sender's lead-in.
  std::int64_t head = 0;
  std::int64_t items = 0;
  // From the first sent item to the transfer's horizon: its items and every
  // cycle after them that the sender or a receive window still runs.
  std::int64_t rest = 0;
  // From the first sent item to the send horizon, over which the source
  // elements are read.
  std::int64_t read_hold = 0;
  std::uint16_t source = 0;
  // The elements the send reads, ascending.
  std::vector<hazards::ExchangeMemoryElement> source_elements;
  // One per destination, ascending by tile.
  std::vector<ReceiveSide> receives;

  // The receive on `tile`, or null.
  const ReceiveSide *receive_on(std::uint16_t tile) const;
};

// One profile per transfer, in index order; `profiles` are the transfers'
// profiles and `earliest` their earliest offsets, both in index order.
std::vector<SeparationProfile> separation_profiles(const SchedulingProblem &problem,
                                                   std::span<const TransferProfile> profiles,
                                                   std::span<const std::uint64_t> earliest);

} // namespace vexa_codegen::exchange
