// The exchange-schedule snapshot records: the bench's input, the scheduler's
// input types, and what the bench writes back out. Plain values with owned
// sequences; copying is deep.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "codegen/exchange/lowering_error.hpp"

namespace vexa_codegen::exchange {

// The item width used to move a payload. The enumerator values are the codes
// hashed by the storage estimator.
enum class ExchangeItemWidth : std::uint8_t {
  Word32 = 0,
  Paired64 = 1,
};

std::string_view to_string(ExchangeItemWidth width);

struct ExchangeScheduleDestination {
  std::uint16_t tile = 0;
  std::uint32_t address = 0;

  friend bool operator==(const ExchangeScheduleDestination &,
                         const ExchangeScheduleDestination &) = default;
};

struct ExchangeScheduleTransfer {
  std::uint16_t source = 0;
  // One byte address per Repeat iteration, first iteration first.
  std::vector<std::uint32_t> source_addresses;
  // Receivers in export order; the order matters to scheduling, estimation
  // and fingerprints.
  std::vector<ExchangeScheduleDestination> destinations;
  std::uint32_t words = 0;
  ExchangeItemWidth width = ExchangeItemWidth::Word32;

  friend bool operator==(const ExchangeScheduleTransfer &,
                         const ExchangeScheduleTransfer &) = default;
};

struct ExchangeScheduleProblem {
  std::uint32_t phase = 0;
  std::vector<ExchangeScheduleTransfer> transfers;

  friend bool operator==(const ExchangeScheduleProblem &,
                         const ExchangeScheduleProblem &) = default;
};

struct ExchangeScheduleSnapshot {
  std::uint32_t schema_version = 0;
  std::uint16_t tile_count = 0;
  std::vector<ExchangeScheduleProblem> phases;

  // The format version this bench reads.
  static constexpr std::uint32_t supported_schema_version = 3;

  friend bool operator==(const ExchangeScheduleSnapshot &,
                         const ExchangeScheduleSnapshot &) = default;
};

} // namespace vexa_codegen::exchange
