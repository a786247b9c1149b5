// When a placed transfer's sender and receivers are busy, in absolute cycles
// from the phase-entry sync. The scheduler records these as the transfer's
// activities and memory intervals.
#pragma once

#include <cstdint>
#include <vector>

namespace vexa_exchange {

struct PhaseTransferTiming {
  // Per receiver, in receiver order: its window's payload start and end and
  // its horizon.
  std::vector<std::uint32_t> payload_starts;
  std::vector<std::uint32_t> payload_ends;
  std::vector<std::uint32_t> receive_horizons;
  std::uint32_t send_start = 0; // offset + the plan's payload start
  std::uint32_t send_end = 0;   // offset + the plan's payload end
  std::uint32_t send_horizon = 0;
  std::uint32_t horizon = 0; // the latest of send_horizon and every receive horizon

  friend bool operator==(const PhaseTransferTiming &, const PhaseTransferTiming &) = default;
};

} // namespace vexa_exchange
