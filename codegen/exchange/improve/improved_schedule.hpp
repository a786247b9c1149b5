// The improvement search's result: the best schedule found for a phase and
// the figures the bench reports about how it was found.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/receive_configuration.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"

namespace vexa_codegen::exchange {

// Where an improved schedule came from.
enum class ImprovementStrategy : std::uint8_t {
  FullDuplex,           // the first schedule, which nothing beat
  MatchingWaves,        // the matching wave order
  CriticalNeighborhood, // a repair around the critical chain
  Reused,               // a recipe replayed by the cache, not improved here
};

struct ImprovedSchedule {
  MaterializedSchedule schedule;
  ImprovementStrategy strategy = ImprovementStrategy::FullDuplex;
  std::uint64_t neighborhood_improvements = 0;
  std::uint32_t initial_horizon = 0;
  std::uint32_t endpoint_lower_bound = 0;
};

// A phase's own transfers with their receive configuration and improved
// schedule.
struct ScheduledPending {
  std::vector<PendingTransfer> transfers;
  ReceiveConfiguration receive;
  ImprovedSchedule improved;
};

} // namespace vexa_codegen::exchange
