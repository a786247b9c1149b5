// Shared fixtures of the order searches' and the improvement loop's tests:
// hand-written transfers, the generator's phases, a phase topology, a stand-in
// incumbent, and the permutation check every proposed order must pass.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"
#include "exchange/fabric/topology.hpp"
#include "workload/workload.hpp"

namespace vexa_codegen::exchange::order::testing {

// A word transfer from `source` reading `source_address`, to `destinations`.
inline PendingTransfer word_transfer(std::uint16_t source, std::uint32_t source_address,
                                     std::vector<ExchangeScheduleDestination> destinations,
                                     std::uint32_t words) {
  PendingTransfer pending;
  pending.source = source;
  pending.source_addresses = {source_address};
  pending.destinations = std::move(destinations);
  pending.words = words;
  pending.refresh_source_elements();
  return pending;
}

// The topology of a phase of `tile_count` tiles: the first entries of the
// Z410 map.
inline vexa_exchange::Topology phase_topology(std::uint16_t tile_count) {
  const auto ids = vexa_exchange::Topology::z410_physical_ids().first(tile_count);
  return vexa_exchange::Topology::create({ids.begin(), ids.end()}).value();
}

// The transfers of one generated phase of `family`.
inline std::vector<PendingTransfer> generated_phase(snapshot_gen::Family family,
                                                    std::uint16_t tile_count,
                                                    std::uint32_t transfers, std::uint64_t seed) {
  const auto phase = snapshot_gen::generate_phase(family, tile_count, transfers, seed);
  if (!phase)
    return {};
  auto pending = pending_from_problem(*phase, tile_count);
  return pending ? std::move(*pending) : std::vector<PendingTransfer>{};
}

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

inline std::vector<std::uint32_t> index_order(std::size_t n) {
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t t = 0; t < n; ++t)
    order[t] = t;
  return order;
}

// Empty when `order` lists every transfer once, each after all of its
// predecessors; otherwise what is wrong with it.
inline std::string topological_permutation_fault(const SchedulingProblem &problem,
                                                 std::span<const std::uint32_t> order) {
  const std::size_t n = problem.transfers.size();
  if (order.size() != n)
    return "order has " + std::to_string(order.size()) + " entries for " + std::to_string(n) +
           " transfers";
  std::vector<bool> placed(n, false);
  for (const std::uint32_t t : order) {
    if (t >= n || placed[t])
      return "transfer " + std::to_string(t) + " is out of range or repeated";
    for (const std::uint32_t p : problem.predecessors[t])
      if (!placed[p])
        return "transfer " + std::to_string(t) + " precedes its predecessor " + std::to_string(p);
    placed[t] = true;
  }
  return {};
}

} // namespace vexa_codegen::exchange::order::testing
