// Helpers shared by the order searches' tests: hand-built transfers, phases
// of the snapshot generator's workload families, and the check that an order
// is a topological permutation of a phase.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "exchange/fabric/topology.hpp"
#include "tools/snapshot_gen/workload.hpp"

namespace vexa_codegen::exchange::order::testing {

// A 32-bit transfer of `words` words from `source` at `source_address` to the
// listed destinations.
inline PendingTransfer transfer(std::uint16_t source, std::uint32_t source_address,
                                std::vector<ExchangeScheduleDestination> destinations,
                                std::uint32_t words) {
  PendingTransfer t;
  t.source = source;
  t.source_addresses = {source_address};
  t.destinations = std::move(destinations);
  t.words = words;
  t.refresh_source_elements();
  return t;
}

// The topology of a phase of `tile_count` tiles: the first entries of the
// Z410 map.
inline vexa_exchange::Topology phase_topology(std::uint16_t tile_count) {
  const auto ids = vexa_exchange::Topology::z410_physical_ids().first(tile_count);
  return vexa_exchange::Topology::create({ids.begin(), ids.end()}).value();
}

// Every index of the problem exactly once, each after all its predecessors;
// the empty string when it is, otherwise what is wrong.
inline std::string topological_fault(const SchedulingProblem &problem,
                                     std::span<const std::uint32_t> order) {
  if (order.size() != problem.transfers.size())
    return "order has " + std::to_string(order.size()) + " entries";
  std::vector<bool> placed(order.size());
  for (const std::uint32_t t : order) {
    if (t >= order.size() || placed[t])
      return "transfer " + std::to_string(t) + " is invalid or repeated";
    for (const std::uint32_t p : problem.predecessors[t])
      if (!placed[p])
        return "transfer " + std::to_string(t) + " precedes its predecessor " + std::to_string(p);
    placed[t] = true;
  }
  return {};
}

// One generated phase of `family`, converted for the scheduler.
inline std::vector<PendingTransfer> generated_phase(snapshot_gen::Family family,
                                                    std::uint16_t tile_count,
                                                    std::uint32_t transfers, std::uint64_t seed) {
  snapshot_gen::WorkloadOptions options;
  options.tile_count = tile_count;
  options.transfers_per_phase = transfers;
  options.phase_count = 1;
  options.seed = seed;
  options.family = family;
  const auto snapshot = generate_snapshot(options).value();
  return pending_from_problem(snapshot.phases.front(), tile_count).value();
}

} // namespace vexa_codegen::exchange::order::testing
