// The exchange scheduler's one error type. It wraps the fabric model's error
// unchanged (its display text passes through) and the storage-layout error,
// and adds the scheduler's own variants. No variant reports an underlying
// cause: the wrapped errors' texts are already the whole message.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "codegen/exchange/storage_error.hpp"
#include "exchange/exchange_error.hpp"

namespace vexa_codegen::exchange {

class ExchangeLoweringError {
public:
  // The tag order is part of the interface.
  enum class Kind : std::uint8_t {
    Exchange,
    Storage,
    UnplacedShard,
    InvalidDestination,
    UnalignedPayload,
    SizeMismatch,
    Overflow,
    IncompatibleRepeatRows,
    DiagnosticTile,
    InvalidSnapshot,
    Invariant,
  };

  // A hardware-model error propagates into the scheduler's error implicitly.
  ExchangeLoweringError(vexa_exchange::ExchangeError error)
      : kind_(Kind::Exchange), payload_(error) {}
  ExchangeLoweringError(StorageError error) : kind_(Kind::Storage), payload_(error) {}

  static ExchangeLoweringError unplaced_shard() {
    return ExchangeLoweringError(Kind::UnplacedShard);
  }
  static ExchangeLoweringError invalid_destination() {
    return ExchangeLoweringError(Kind::InvalidDestination);
  }
  static ExchangeLoweringError unaligned_payload() {
    return ExchangeLoweringError(Kind::UnalignedPayload);
  }
  static ExchangeLoweringError size_mismatch() { return ExchangeLoweringError(Kind::SizeMismatch); }
  static ExchangeLoweringError overflow() { return ExchangeLoweringError(Kind::Overflow); }
  static ExchangeLoweringError incompatible_repeat_rows() {
    return ExchangeLoweringError(Kind::IncompatibleRepeatRows);
  }
  static ExchangeLoweringError diagnostic_tile(std::uint16_t tile) {
    ExchangeLoweringError e(Kind::DiagnosticTile);
    e.payload_ = tile;
    return e;
  }
  static ExchangeLoweringError invalid_snapshot(std::string text) {
    ExchangeLoweringError e(Kind::InvalidSnapshot);
    e.payload_ = std::move(text);
    return e;
  }
  static ExchangeLoweringError invariant(std::string text) {
    ExchangeLoweringError e(Kind::Invariant);
    e.payload_ = std::move(text);
    return e;
  }

  Kind kind() const { return kind_; }
  // The wrapped fabric error; meaningful only for `Exchange`.
  const vexa_exchange::ExchangeError *exchange_error() const {
    return std::get_if<vexa_exchange::ExchangeError>(&payload_);
  }
  // The owned text of `InvalidSnapshot` and `Invariant`, empty otherwise.
  std::string_view text() const;

  std::string to_string() const;
  std::string debug() const;

private:
  explicit ExchangeLoweringError(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::variant<std::monostate, vexa_exchange::ExchangeError, StorageError, std::uint16_t,
               std::string>
      payload_;
};

template <typename T> using LoweringResult = std::expected<T, ExchangeLoweringError>;

} // namespace vexa_codegen::exchange

template <>
struct fmt::formatter<vexa_codegen::exchange::ExchangeLoweringError>
    : fmt::formatter<std::string_view> {
  auto format(const vexa_codegen::exchange::ExchangeLoweringError &error,
              fmt::format_context &ctx) const {
    return fmt::formatter<std::string_view>::format(error.to_string(), ctx);
  }
};
