// The slack report: for one scheduled phase, the busiest directional
// endpoints (a tile's sending side "tx" or receiving side "rx"), with how much
// idle time and how many address jumps lie between the payloads on each. It
// tells whether a phase is bound by one endpoint's own work or by waiting.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/line_fields.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"

namespace replaykit {

enum class SlackPort : std::uint8_t { Tx, Rx };

// One endpoint's payloads in start order and the gaps between them.
struct SlackRecord {
  std::uint32_t end = 0; // end of the last payload in start order
  std::size_t tile = 0;
  SlackPort port = SlackPort::Tx;
  std::uint64_t payload_cycles = 0;
  std::size_t transfers = 0;
  std::uint64_t internal_gap_cycles = 0;
  std::uint32_t largest_gap = 0;
  std::size_t address_discontinuities = 0;

  friend bool operator==(const SlackRecord &, const SlackRecord &) = default;
};

// Every endpoint that carries at least one payload, latest end first. Records
// with equal ends keep the order in which they were made: tile ascending, tx
// before rx.
std::vector<SlackRecord> slack_records(const vexa_codegen::exchange::PhysicalExchangePhase &phase);

// The word that starts each slack line.
inline constexpr std::string_view slack_prefix = "slack";

// The fields of the report's lines for the (at most eight) latest-ending
// endpoints, in order.
std::vector<LineFields> slack_fields(const vexa_codegen::exchange::PhysicalExchangePhase &phase);

// The lines of `records`, each ending in a line feed.
std::string slack_lines(std::span<const LineFields> records);

// The lines of `slack_fields`.
std::string slack_lines(const vexa_codegen::exchange::PhysicalExchangePhase &phase);

} // namespace replaykit
