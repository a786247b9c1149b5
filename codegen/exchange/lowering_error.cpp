// Display and debug texts of the scheduler's error.
#include "codegen/exchange/lowering_error.hpp"

#include "runtime/quoted_text.hpp"

namespace vexa_codegen::exchange {

using vexa_runtime::quoted;

// Returns a view into the payload's string, valid only while this error lives unchanged. Kinds
// without a string give an empty view.
std::string_view ExchangeLoweringError::text() const {
  if (const auto *owned = std::get_if<std::string>(&payload_))
    return *owned;
  return {};
}

// Wrapped errors give their own text unchanged. Each kind reads the payload alternative that its
// factory stored, so kind and payload must be kept in step.
std::string ExchangeLoweringError::to_string() const {
  switch (kind_) {
  case Kind::Exchange:
    return std::get<vexa_exchange::ExchangeError>(payload_).to_string();
  case Kind::Storage:
    return std::get<StorageError>(payload_).to_string();
  case Kind::UnplacedShard:
    return "exchange refers to an unplaced shard";
  case Kind::InvalidDestination:
    return "exchange destination is not writable";
  case Kind::UnalignedPayload:
    return "exchange payload is not a nonempty whole number of words";
  case Kind::SizeMismatch:
    return "exchange source and destination byte counts differ";
  case Kind::Overflow:
    return "exchange address arithmetic overflowed";
  case Kind::IncompatibleRepeatRows:
    return "structured-repeat exchange rows have incompatible shapes";
  case Kind::DiagnosticTile:
    return fmt::format("exchange diagnostic refers to missing tile {}",
                       std::get<std::uint16_t>(payload_));
  case Kind::InvalidSnapshot:
    // `text()` is embedded raw here, whereas `debug` quotes it.
    return fmt::format("invalid exchange-schedule snapshot: {}", text());
  case Kind::Invariant:
    return fmt::format("exchange-schedule invariant failed: {}", text());
  }
  // Reached only for a kind value outside the enumerators, which gives an empty string.
  return {};
}

// Gives the kind's name, with any payload in parentheses; wrapped errors nest their own debug
// text.
std::string ExchangeLoweringError::debug() const {
  switch (kind_) {
  case Kind::Exchange:
    return fmt::format("Exchange({})", std::get<vexa_exchange::ExchangeError>(payload_).debug());
  case Kind::Storage:
    return fmt::format("Storage({})", std::get<StorageError>(payload_).debug());
  case Kind::UnplacedShard:
    return "UnplacedShard";
  case Kind::InvalidDestination:
    return "InvalidDestination";
  case Kind::UnalignedPayload:
    return "UnalignedPayload";
  case Kind::SizeMismatch:
    return "SizeMismatch";
  case Kind::Overflow:
    return "Overflow";
  case Kind::IncompatibleRepeatRows:
    return "IncompatibleRepeatRows";
  case Kind::DiagnosticTile:
    return fmt::format("DiagnosticTile({})", std::get<std::uint16_t>(payload_));
  case Kind::InvalidSnapshot:
    return fmt::format("InvalidSnapshot({})", quoted(text()));
  case Kind::Invariant:
    return fmt::format("Invariant({})", quoted(text()));
  }
  // As in `to_string`, only a kind value outside the enumerators gets here.
  return {};
}

} // namespace vexa_codegen::exchange
