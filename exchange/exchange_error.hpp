// The one error type of the exchange fabric model, the phase program builder,
// the program encoder and the decoder. It is a small value: a variant tag and
// its payload. `Schedule` carries a view of constant context text, so the
// contexts are part of the interface and never allocated.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vexa_exchange {

class ExchangeError {
public:
  // The discriminant order is part of the interface.
  enum class Kind : std::uint16_t {
    ValidationBudgetExceeded,
    Tile,
    DuplicateTile,
    Count,
    ReceiverSet,
    Schedule,
    PlanOffsetRange,
    Address,
    HostPacket,
  };

  // The largest transfer length any topology constructor accepts.
  static constexpr std::uint32_t max_count = 4148;

  static constexpr ExchangeError validation_budget_exceeded() {
    return ExchangeError(Kind::ValidationBudgetExceeded);
  }
  static constexpr ExchangeError tile(std::uint16_t tile) {
    ExchangeError e(Kind::Tile);
    e.first_ = tile;
    return e;
  }
  static constexpr ExchangeError duplicate_tile() { return ExchangeError(Kind::DuplicateTile); }
  static constexpr ExchangeError count(std::uint32_t count) {
    ExchangeError e(Kind::Count);
    e.first_ = count;
    return e;
  }
  static constexpr ExchangeError receiver_set() { return ExchangeError(Kind::ReceiverSet); }
  static constexpr ExchangeError schedule(std::string_view context) {
    ExchangeError e(Kind::Schedule);
    e.context_ = context;
    return e;
  }
  // The `Schedule` fault of a SENDPICP that would land on an odd word. It is
  // the one encoding fault that placing with every step proven avoids, so the
  // schedulers recognise it by this mark rather than by its text.
  static constexpr ExchangeError instruction_alignment() {
    ExchangeError e = schedule("SENDPICP instruction alignment");
    e.fault_ = ScheduleFault::InstructionAlignment;
    return e;
  }
  static constexpr ExchangeError plan_offset_range(std::uint32_t cycles, std::uint32_t maximum) {
    ExchangeError e(Kind::PlanOffsetRange);
    e.first_ = cycles;
    e.second_ = maximum;
    return e;
  }
  static constexpr ExchangeError address(std::uint32_t address) {
    ExchangeError e(Kind::Address);
    e.first_ = address;
    return e;
  }
  static constexpr ExchangeError host_packet() { return ExchangeError(Kind::HostPacket); }

  constexpr Kind kind() const { return kind_; }
  // Payload accessors; each is meaningful only for the variants that carry it.
  constexpr std::uint16_t tile_index() const { return static_cast<std::uint16_t>(first_); }
  constexpr std::uint32_t count_value() const { return first_; }
  constexpr std::uint32_t cycles() const { return first_; }
  constexpr std::uint32_t maximum() const { return second_; }
  constexpr std::uint32_t address_value() const { return first_; }
  constexpr std::string_view context() const { return context_; }
  constexpr bool is_instruction_alignment() const {
    return fault_ == ScheduleFault::InstructionAlignment;
  }

  // The display text users see.
  std::string to_string() const;
  // The variant form used in diagnostics and test failure output.
  std::string debug() const;

  friend constexpr bool operator==(const ExchangeError &, const ExchangeError &) = default;

private:
  // Which `Schedule` fault this is, where callers must tell one apart.
  enum class ScheduleFault : std::uint8_t { Other, InstructionAlignment };

  explicit constexpr ExchangeError(Kind kind) : kind_(kind) {}

  Kind kind_;
  ScheduleFault fault_ = ScheduleFault::Other;
  std::uint32_t first_ = 0;
  std::uint32_t second_ = 0;
  std::string_view context_;
};

template <typename T> using ExchangeResult = std::expected<T, ExchangeError>;

} // namespace vexa_exchange

template <> struct fmt::formatter<vexa_exchange::ExchangeError> : fmt::formatter<std::string_view> {
  auto format(const vexa_exchange::ExchangeError &error, fmt::format_context &ctx) const {
    return fmt::formatter<std::string_view>::format(error.to_string(), ctx);
  }
};
