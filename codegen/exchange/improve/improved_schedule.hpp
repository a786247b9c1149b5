// The improvement search's result: the best schedule found for a phase and
// the figures the bench reports about how it was found.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/receive_configuration.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"

namespace vexa_codegen::exchange {

struct ImprovedSchedule {
  MaterializedSchedule schedule;
  // "full-duplex" (the schedule passed in), "matching-waves",
  // "critical-neighborhood", or "reused" for a recipe replay.
  std::string_view strategy;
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
