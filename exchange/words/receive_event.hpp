// One receive control taking effect on a receiving tile, and its kinds.
//
// A receiving tile selects its incoming source with XPIC controls and sets the
// address arriving words land at with PIC controls. The phase program builder
// keeps every tile's controls as a time-ordered list of `ReceiveEvent`s, and
// the encoder lowers that list back into instruction words
// (receive_lowering.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <ranges>
#include <span>

#include "exchange/exchange_error.hpp"
#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange {

// Kinds 0-3 are XPIC controls, 4-6 PIC controls.
enum class ReceiveEventKind : std::uint8_t {
  Source = 0,         // listen to the given tile
  Teardown = 1,       // stop listening
  PairedSource = 2,   // listen to the given tile, 64-bit receive
  PairedTeardown = 3, // stop listening, 64-bit receive
  PairedPointer = 4,  // receive pointer belonging to a paired receive
  Pointer = 5,        // receive pointer (destination address)
  PairedFormat = 6,   // paired-format marker: start (direction 1 or 2) or end (0)
};

constexpr bool is_xpic_kind(ReceiveEventKind kind) { return static_cast<std::uint8_t>(kind) < 4; }

struct ReceiveEvent {
  // Cycle from the phase-entry sync at which the control takes effect: the end
  // of the control instruction.
  std::uint32_t time = 0;
  // The control as an XPIC or PIC control word; its cycles field is
  // irrelevant and rewritten when the event is lowered.
  std::uint32_t word = 0;
  ReceiveEventKind kind = ReceiveEventKind::Source;

  // An XPIC event carrying `value` (14 bits), classified from the value.
  static constexpr ReceiveEvent xpic(std::uint32_t time, std::uint32_t value);
  // A PIC event carrying `value` (19 bits), classified from the value (never
  // `PairedPointer`: only the row's context makes a pointer paired).
  static constexpr ReceiveEvent pic(std::uint32_t time, std::uint32_t value);
  // An event with an explicit kind, for pointers of paired receives.
  static constexpr ReceiveEvent pic(std::uint32_t time, std::uint32_t value, ReceiveEventKind kind);

  constexpr bool is_xpic() const { return is_xpic_kind(kind); }
  // The control's value: 14 bits for XPIC kinds, 19 bits for PIC kinds.
  constexpr std::uint32_t value() const {
    return is_xpic() ? xpic_control_value(word) : pic_control_value(word);
  }

  friend constexpr bool operator==(const ReceiveEvent &, const ReceiveEvent &) = default;
};

constexpr ReceiveEventKind xpic_value_kind(std::uint32_t value) {
  const bool paired = layout::xpic_value_paired.get(value) != 0;
  const bool teardown = layout::xpic_value_source.get(value) == layout::xpic_teardown_source;
  if (paired)
    return teardown ? ReceiveEventKind::PairedTeardown : ReceiveEventKind::PairedSource;
  return teardown ? ReceiveEventKind::Teardown : ReceiveEventKind::Source;
}

constexpr ReceiveEventKind pic_value_kind(std::uint32_t value) {
  return layout::pic_value_format.get(value) != 0 ? ReceiveEventKind::PairedFormat
                                                  : ReceiveEventKind::Pointer;
}

// The kind of an XPIC or PIC control word, or nothing for any other word.
constexpr std::optional<ReceiveEventKind> receive_control_kind(std::uint32_t word) {
  switch (classify_instruction(word)) {
  case InstructionKind::XpicControl:
    return xpic_value_kind(xpic_control_value(word));
  case InstructionKind::PicControl:
    return pic_value_kind(pic_control_value(word));
  default:
    return std::nullopt;
  }
}

constexpr ReceiveEvent ReceiveEvent::xpic(std::uint32_t time, std::uint32_t value) {
  return {time, xpic_control_word(1, value), xpic_value_kind(value)};
}

constexpr ReceiveEvent ReceiveEvent::pic(std::uint32_t time, std::uint32_t value) {
  return {time, pic_control_word(1, value), pic_value_kind(value)};
}

constexpr ReceiveEvent ReceiveEvent::pic(std::uint32_t time, std::uint32_t value,
                                         ReceiveEventKind kind) {
  VEXA_INVARIANT(!is_xpic_kind(kind), "PIC event has a PIC kind");
  return {time, pic_control_word(1, value), kind};
}

// Whether two controls may take effect in the same cycle: only a receive
// pointer together with an ordinary source or teardown, which the lowering
// emits as one SENDPICP.
bool compatible_simultaneous_controls(const ReceiveEvent &a, const ReceiveEvent &b);

// Checks every group of equal-time events of a time-sorted list: a group of
// three or more, or a pair that is not compatible, fails
// `Schedule`("incompatible simultaneous receive controls").
template <std::ranges::random_access_range Events>
ExchangeResult<void> check_simultaneous_receive_controls(const Events &events) {
  const auto size = std::ranges::size(events);
  std::size_t group_start = 0;
  for (std::size_t i = 1; i <= size; ++i) {
    if (i < size && events[i].time == events[group_start].time)
      continue;
    const std::size_t group = i - group_start;
    if (group > 2 || (group == 2 && !compatible_simultaneous_controls(events[group_start],
                                                                      events[group_start + 1])))
      return std::unexpected(ExchangeError::schedule("incompatible simultaneous receive controls"));
    group_start = i;
  }
  return {};
}

} // namespace vexa_exchange
