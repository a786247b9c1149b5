// A stand-in incumbent for the order searches' tests: placements from a cheap
// timing model instead of the real timeline.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"

namespace vexa_codegen::exchange::test {

// An incumbent's order and placements without the real timeline: the
// transfers list-scheduled in `order` over the full-duplex tile model (one
// item sent and one received per tile and cycle), each starting when its
// endpoints and predecessors are free, with the binding endpoint chosen the
// way a materialisation chooses it.
struct SimulatedIncumbent {
  std::vector<std::uint32_t> order;
  std::vector<std::optional<TransferPlacement>> placements;
};

inline SimulatedIncumbent simulated_incumbent(const SchedulingProblem &problem,
                                              std::vector<std::uint32_t> order) {
  const std::size_t n = problem.transfers.size();
  SimulatedIncumbent incumbent{std::move(order), std::vector<std::optional<TransferPlacement>>(n)};
  std::vector<TileFrontier> frontier(problem.tile_count);
  AppendState last(problem.tile_count);
  for (const std::uint32_t t : incumbent.order) {
    const PendingTransfer &pending = problem.transfers[t];
    std::uint32_t ready = 0;
    for (const std::uint32_t p : problem.predecessors[t])
      ready = std::max(ready, incumbent.placements[p]->finish);
    // The endpoint with the latest free cycle, the smallest tile among equals.
    std::uint16_t binding = pending.source;
    std::uint32_t cycle = frontier[pending.source].send_free;
    bool binding_sends = true;
    const auto consider = [&](std::uint16_t tile, std::uint32_t free, bool sends) {
      if (free > cycle || (free == cycle && tile < binding)) {
        binding = tile;
        cycle = free;
        binding_sends = sends;
      }
    };
    if (pending.partner)
      consider(*pending.partner, frontier[*pending.partner].send_free, true);
    for (const ExchangeScheduleDestination &destination : pending.destinations)
      consider(destination.tile, frontier[destination.tile].receive_free, false);
    if (cycle < ready) {
      binding = pending.source;
      binding_sends = true;
    }
    const std::uint32_t start = std::max(cycle, ready);
    const std::uint32_t finish = start + pending.items();
    incumbent.placements[t] =
        TransferPlacement{.binding_predecessor = binding_sends ? last[binding].last_sender
                                                               : last[binding].last_receiver,
                          .start = start,
                          .finish = finish,
                          .binding_tile = binding};
    frontier[pending.source].send_free = finish;
    last[pending.source].last_sender = t;
    if (pending.partner) {
      frontier[*pending.partner].send_free = finish;
      last[*pending.partner].last_sender = t;
    }
    for (const ExchangeScheduleDestination &destination : pending.destinations) {
      frontier[destination.tile].receive_free = finish;
      last[destination.tile].last_receiver = t;
    }
  }
  return incumbent;
}

} // namespace vexa_codegen::exchange::test
