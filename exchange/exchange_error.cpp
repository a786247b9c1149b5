// Display and debug texts of the exchange fabric's error.
#include "exchange/exchange_error.hpp"

namespace vexa_exchange {

// Picks the user-facing text by kind and fills in that kind's payload: first_ holds the tile,
// count, cycle offset or address, and second_ holds the maximum for PlanOffsetRange.
std::string ExchangeError::to_string() const {
  switch (kind_) {
  case Kind::ValidationBudgetExceeded:
    return "exchange incremental-encoding work budget exhausted";
  case Kind::Tile:
    return fmt::format("logical tile {} is out of range", first_);
  case Kind::DuplicateTile:
    return "exchange endpoints must be distinct";
  case Kind::Count:
    // The upper bound comes from max_count, so count(0) reads "exchange count 0 is outside
    // 1..=4148".
    return fmt::format("exchange count {} is outside 1..={}", first_, max_count);
  case Kind::ReceiverSet:
    return "invalid multicast receiver set";
  case Kind::Schedule:
    return fmt::format("exchange schedule is not encodable: {}", context_);
  case Kind::PlanOffsetRange:
    return fmt::format("exchange event offset {} cycles from the phase-entry sync exceeds the "
                       "encodable maximum of {} cycles",
                       first_, second_);
  case Kind::Address:
    // Display shows the address in hex while debug() shows it in decimal, so 4097 becomes 0x1001
    // here and Address(4097) there.
    return fmt::format("tile address 0x{:x} is not encodable", first_);
  case Kind::HostPacket:
    return "host exchange address or length is not encodable";
  }
  // Only reached when kind_ holds a value outside the declared enumerators, which an enum class
  // with a uint16_t base can carry; the result is an empty string.
  return {};
}

// Gives each kind's variant name, with its payload in parentheses or, for PlanOffsetRange, as
// named fields.
std::string ExchangeError::debug() const {
  switch (kind_) {
  case Kind::ValidationBudgetExceeded:
    return "ValidationBudgetExceeded";
  case Kind::Tile:
    return fmt::format("Tile({})", first_);
  case Kind::DuplicateTile:
    return "DuplicateTile";
  case Kind::Count:
    return fmt::format("Count({})", first_);
  case Kind::ReceiverSet:
    return "ReceiverSet";
  case Kind::Schedule:
    return fmt::format("Schedule(\"{}\")", context_);
  case Kind::PlanOffsetRange:
    // The doubled braces are fmt escapes for literal braces, giving "PlanOffsetRange { cycles:
    // 5000, maximum: 4095 }".
    return fmt::format("PlanOffsetRange {{ cycles: {}, maximum: {} }}", first_, second_);
  case Kind::Address:
    return fmt::format("Address({})", first_);
  case Kind::HostPacket:
    return "HostPacket";
  }
  return {};
}

} // namespace vexa_exchange
