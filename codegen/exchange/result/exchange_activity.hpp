// One tile's part in one placed transfer: when its sending or receiving side
// is busy, until when its memory is busy, and at which address. The
// materialized schedule records these in placement order; the finished phase
// carries them to validation, the slack report and the tile dump.
#pragma once

#include <cstdint>
#include <string_view>

#include "codegen/exchange/snapshot/snapshot.hpp"

namespace vexa_codegen::exchange {

enum class ExchangeActivityKind : std::uint8_t { Send = 0, Receive = 1, PartnerBusy = 2 };

constexpr std::string_view to_string(ExchangeActivityKind kind) {
  switch (kind) {
  case ExchangeActivityKind::Send:
    return "Send";
  case ExchangeActivityKind::Receive:
    return "Receive";
  case ExchangeActivityKind::PartnerBusy:
    return "PartnerBusy";
  }
  return "Send";
}

struct ExchangeActivity {
  std::uint32_t transfer = 0;
  std::uint32_t start = 0;      // first busy cycle
  std::uint32_t end = 0;        // cycle after the last busy one
  std::uint32_t memory_end = 0; // cycle until which the tile's memory is busy
  // The first source address for `Send` and `PartnerBusy`, the destination
  // address for `Receive`.
  std::uint32_t address = 0;
  std::uint32_t words = 0;
  std::uint16_t receivers = 0; // the transfer's number of destinations
  ExchangeActivityKind kind = ExchangeActivityKind::Send;
  ExchangeItemWidth width = ExchangeItemWidth::Word32;

  friend bool operator==(const ExchangeActivity &, const ExchangeActivity &) = default;
};

} // namespace vexa_codegen::exchange
