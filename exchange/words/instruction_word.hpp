// Exchange instruction words: classifying a word, the cycles an instruction
// occupies, reading its fields, and building every form this system writes.
// The bit positions come from instruction_layout.hpp only.
//
// Readers take a word of the named form (classify first); constructors take
// field values inside their documented ranges, and a value outside them is a
// caller bug (an invariant), because every caller derives them from checked
// quantities or reports its own error beforehand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "exchange/words/instruction_layout.hpp"
#include "runtime/invariant.hpp"

namespace vexa_exchange {

enum class InstructionKind : std::uint8_t {
  Return,
  Delay,
  XpicControl,
  PicControl,
  PicPairSend,
  PicSend,
  ExplicitSend,
  OffsetSend,
  Sync,
  Unknown,
};

// The form of the instruction whose (first) word is `word`. The forms' ranges
// are disjoint; the order of the tests follows the reading of the table.
constexpr InstructionKind classify_instruction(std::uint32_t word) {
  if (word == layout::return_word)
    return InstructionKind::Return;
  if (layout::delay.matches(word))
    return InstructionKind::Delay;
  if (layout::xpic_control.matches(word))
    return InstructionKind::XpicControl;
  if (layout::pic_control.matches(word))
    return InstructionKind::PicControl;
  if (word >= layout::pic_pair_marker)
    return InstructionKind::PicPairSend;
  if (layout::pic_send.matches(word))
    return InstructionKind::PicSend;
  if (layout::explicit_send.matches(word))
    return InstructionKind::ExplicitSend;
  if (layout::offset_send.matches(word))
    return InstructionKind::OffsetSend;
  if (layout::sync.matches(word))
    return InstructionKind::Sync;
  return InstructionKind::Unknown;
}

constexpr bool is_send(InstructionKind kind) {
  return kind == InstructionKind::PicPairSend || kind == InstructionKind::PicSend ||
         kind == InstructionKind::ExplicitSend || kind == InstructionKind::OffsetSend;
}

constexpr bool is_receive_control(InstructionKind kind) {
  return kind == InstructionKind::XpicControl || kind == InstructionKind::PicControl;
}

// Number of program words the instruction takes: a SENDPICP is two words.
constexpr std::size_t instruction_words(InstructionKind kind) {
  return kind == InstructionKind::PicPairSend ? 2 : 1;
}

// --- Field readers --------------------------------------------------------

constexpr std::uint32_t delay_cycles(std::uint32_t delay_word) {
  return layout::delay_cycles.get(delay_word) + 1;
}

constexpr std::uint32_t xpic_control_cycles(std::uint32_t word) {
  return layout::xpic_control_cycles.get(word) + 1;
}
constexpr std::uint32_t xpic_control_value(std::uint32_t word) {
  return layout::xpic_control_value.get(word);
}
constexpr std::uint32_t pic_control_cycles(std::uint32_t word) {
  return layout::pic_control_cycles.get(word) + 1;
}
constexpr std::uint32_t pic_control_value(std::uint32_t word) {
  return layout::pic_control_value.get(word);
}

// Words sent by an `Explicit`, `Pic` or `PicPair` send (its first word).
constexpr std::uint32_t short_send_words(std::uint32_t word) {
  return layout::send_words.get(word) + 1;
}
constexpr std::uint32_t offset_send_words(std::uint32_t word) {
  const std::uint32_t low_bits = layout::send_words.width;
  return ((layout::offset_words_high.get(word) << low_bits) | layout::send_words.get(word)) + 1;
}
// Words sent by any send form.
constexpr std::uint32_t send_words(InstructionKind kind, std::uint32_t word) {
  return kind == InstructionKind::OffsetSend ? offset_send_words(word) : short_send_words(word);
}

// The operand as decoders show it: bits 3-20 for `Explicit` and `PicPair`,
// bits 3-13 for `Offset`, bits 0-17 for `Pic`.
constexpr std::uint32_t send_operand(InstructionKind kind, std::uint32_t word) {
  switch (kind) {
  case InstructionKind::OffsetSend:
    return layout::offset_operand.get(word);
  case InstructionKind::PicSend:
    return layout::pic_send_operand.get(word);
  default:
    return layout::send_operand.get(word);
  }
}

// Send control of an `Explicit`, `Offset` or `PicPair` send.
constexpr std::uint8_t send_control(std::uint32_t word) {
  return static_cast<std::uint8_t>(layout::send_control.get(word));
}

// The receive control a `Pic` send carries: a PIC value or an XPIC value.
constexpr bool pic_send_carries_pic(std::uint32_t word) {
  return layout::pic_send_carries_pic.get(word) != 0;
}
constexpr std::uint32_t pic_send_value(std::uint32_t word) {
  const std::uint32_t top = layout::pic_send_value_top.get(word);
  if (pic_send_carries_pic(word))
    return layout::pic_value_format.place(top) | layout::pic_send_pic_low.get(word);
  return layout::xpic_value_paired.place(top) | layout::pic_send_xpic_low.get(word);
}

// The two controls of a SENDPICP, from its first and second word.
constexpr std::uint32_t pic_pair_xpic_value(std::uint32_t second) {
  return layout::pic_pair_xpic_value.get(second);
}
constexpr std::uint32_t pic_pair_pic_value(std::uint32_t first, std::uint32_t second) {
  return layout::pic_value_format.place(layout::pic_pair_pic_top.get(first)) |
         layout::pic_pair_pic_low.get(second);
}

constexpr std::uint8_t sync_kind(std::uint32_t word) {
  return static_cast<std::uint8_t>(layout::sync_kind.get(word));
}

// Cycles the instruction starting with `word` occupies the issue slot.
constexpr std::uint32_t instruction_cycles(std::uint32_t word) {
  switch (const InstructionKind kind = classify_instruction(word)) {
  case InstructionKind::Delay:
    return delay_cycles(word);
  case InstructionKind::XpicControl:
    return xpic_control_cycles(word);
  case InstructionKind::PicControl:
    return pic_control_cycles(word);
  case InstructionKind::PicPairSend:
  case InstructionKind::PicSend:
  case InstructionKind::ExplicitSend:
  case InstructionKind::OffsetSend:
    return send_words(kind, word);
  default:
    return 0;
  }
}

// --- Word constructors ----------------------------------------------------

// Delay of 1..=0x80000 cycles. Longer waits are filled by `append_delays`.
constexpr std::uint32_t delay_word(std::uint32_t cycles) {
  VEXA_INVARIANT(cycles >= 1 && cycles <= layout::max_delay_cycles, "delay cycles in range");
  return layout::delay.value | layout::delay_cycles.place(cycles - 1);
}

// XPIC control of 1..=4096 cycles with a 14-bit value.
constexpr std::uint32_t xpic_control_word(std::uint32_t cycles, std::uint32_t value) {
  VEXA_INVARIANT(cycles >= 1 && cycles <= layout::max_xpic_control_cycles,
                 "XPIC control cycles in range");
  return layout::xpic_control.value | layout::xpic_control_cycles.place(cycles - 1) |
         layout::xpic_control_value.place(value);
}

// PIC control of 1..=128 cycles with a 19-bit value.
constexpr std::uint32_t pic_control_word(std::uint32_t cycles, std::uint32_t value) {
  VEXA_INVARIANT(cycles >= 1 && cycles <= layout::max_pic_control_cycles,
                 "PIC control cycles in range");
  return layout::pic_control.value | layout::pic_control_cycles.place(cycles - 1) |
         layout::pic_control_value.place(value);
}

// `Explicit` send of 1..=64 words from `operand` (4- or 8-byte units).
constexpr std::uint32_t explicit_send_word(std::uint32_t words, std::uint32_t operand,
                                           std::uint8_t control) {
  VEXA_INVARIANT(words >= 1 && words <= layout::max_send_words, "explicit send words in range");
  return layout::explicit_send.value | layout::send_words.place(words - 1) |
         layout::send_operand.place(operand) | layout::send_control.place(control);
}

// `Offset` send of 1..=4096 words continuing the previous send (operand 0).
constexpr std::uint32_t offset_send_word(std::uint32_t words, std::uint8_t control) {
  VEXA_INVARIANT(words >= 1 && words <= layout::max_offset_words, "offset send words in range");
  const std::uint32_t stored = words - 1;
  const unsigned low_bits = layout::send_words.width;
  return layout::offset_send.value | layout::send_words.place(stored & layout::send_words.max()) |
         layout::offset_words_high.place(stored >> low_bits) | layout::send_control.place(control);
}

// `Pic` send of 1..=64 words carrying a PIC value (19 bits).
constexpr std::uint32_t pic_send_word_with_pic(std::uint32_t words, std::uint32_t pic_value) {
  VEXA_INVARIANT(words >= 1 && words <= layout::max_send_words, "pic send words in range");
  VEXA_INVARIANT(layout::pic_control_value.fits(pic_value), "pic send PIC value fits");
  return layout::pic_send.value | layout::send_words.place(words - 1) |
         layout::pic_send_carries_pic.place(1) |
         layout::pic_send_value_top.place(layout::pic_value_format.get(pic_value)) |
         layout::pic_send_pic_low.place(layout::pic_value_low.get(pic_value));
}

// `Pic` send of 1..=64 words carrying an XPIC value (14 bits).
constexpr std::uint32_t pic_send_word_with_xpic(std::uint32_t words, std::uint32_t xpic_value) {
  VEXA_INVARIANT(words >= 1 && words <= layout::max_send_words, "pic send words in range");
  VEXA_INVARIANT(layout::xpic_control_value.fits(xpic_value), "pic send XPIC value fits");
  return layout::pic_send.value | layout::send_words.place(words - 1) |
         layout::pic_send_value_top.place(layout::xpic_value_paired.get(xpic_value)) |
         layout::pic_send_xpic_low.place(layout::xpic_value_source.get(xpic_value));
}

// The two words of a SENDPICP: a send of 1..=64 words that also applies an
// XPIC and a PIC control one cycle after it starts. Control 0 sends nothing.
using PicPairWords = std::array<std::uint32_t, 2>;
constexpr PicPairWords pic_pair_words(std::uint32_t words, std::uint32_t operand,
                                      std::uint8_t control, std::uint32_t xpic_value,
                                      std::uint32_t pic_value) {
  VEXA_INVARIANT(words >= 1 && words <= layout::max_send_words, "SENDPICP words in range");
  VEXA_INVARIANT(layout::pic_control_value.fits(pic_value), "SENDPICP PIC value fits");
  const std::uint32_t first =
      layout::pic_pair_marker |
      layout::pic_pair_pic_top.place(layout::pic_value_format.get(pic_value)) |
      layout::send_words.place(words - 1) | layout::send_operand.place(operand) |
      layout::send_control.place(control);
  const std::uint32_t second = layout::pic_pair_xpic_value.place(xpic_value) |
                               layout::pic_pair_pic_low.place(layout::pic_value_low.get(pic_value));
  return {first, second};
}

constexpr std::uint32_t sync_word(std::uint8_t kind) {
  return layout::sync.value | layout::sync_kind.place(kind);
}

} // namespace vexa_exchange
