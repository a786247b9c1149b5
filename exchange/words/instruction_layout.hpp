// The bit layout of every exchange instruction word: how each form is
// recognised and where each of its fields lives. This is the single source of
// the layout; the constructors and readers in instruction_word.hpp, the row
// operations and the receive-event lowering all go through these descriptors.
//
// Counts and delays are stored minus one (a field of n bits holds 1..2^n).
#pragma once

#include <cstdint>

#include "exchange/words/bit_field.hpp"

namespace vexa_exchange::layout {

// An instruction form recognised by `(word & mask) == value`.
struct WordPattern {
  std::uint32_t mask;
  std::uint32_t value;
  constexpr bool matches(std::uint32_t word) const { return (word & mask) == value; }
};

inline constexpr std::uint32_t return_word = 0x43A00000;

// Sync: 0x41800000..=0x418000FF. Kind 3 is the phase-entry sync.
inline constexpr WordPattern sync{0xFFFFFF00, 0x41800000};
inline constexpr BitField sync_kind{0, 8};
inline constexpr std::uint32_t phase_entry_sync = 0x41800003;

// Delay: 0x40A00000..=0x40A7FFFF, n cycles stored as n - 1.
inline constexpr WordPattern delay{0xFFF80000, 0x40A00000};
inline constexpr BitField delay_cycles{0, 19};
inline constexpr std::uint32_t max_delay_cycles = 0x80000;

// XPIC control: 0x64000000..=0x67FFFFFF, d cycles (1..=4096) and a 14-bit value.
inline constexpr WordPattern xpic_control{0xFC000000, 0x64000000};
inline constexpr BitField xpic_control_cycles{14, 12};
inline constexpr BitField xpic_control_value{0, 14};
inline constexpr std::uint32_t max_xpic_control_cycles = 4096;

// PIC control: 0x60000000..=0x63FFFFFF, d cycles (1..=128) and a 19-bit value.
inline constexpr WordPattern pic_control{0xFC000000, 0x60000000};
inline constexpr BitField pic_control_cycles{19, 7};
inline constexpr BitField pic_control_value{0, 19};
inline constexpr std::uint32_t max_pic_control_cycles = 128;

// Fields shared by the sends that carry an operand and a send control
// (`Explicit`, `Offset` and the first word of `PicPair`).
inline constexpr BitField send_words{21, 6};
inline constexpr BitField send_operand{3, 18};
inline constexpr BitField send_control{0, 3};
inline constexpr std::uint32_t max_send_words = 64;
inline constexpr std::uint32_t max_send_operand = 0x3FFFF;
// Send control bit 2: the operand counts 8-byte units and the payload is 64-bit.
inline constexpr std::uint32_t send_control_paired = 0x4;
// Send control bits 0-1: the outgoing direction (3 = both ways).
inline constexpr std::uint32_t send_control_direction = 0x3;

// Explicit send: 0x78000000..=0x7FFFFFFF, 1..=64 words.
inline constexpr WordPattern explicit_send{0xF8000000, 0x78000000};

// Offset send continues the previous send; 1..=4096 words split over two
// fields: w - 1 bits 0-5 in `send_words`, bits 6-11 in `offset_words_high`.
inline constexpr WordPattern offset_send{0xF8100000, 0x70000000};
inline constexpr BitField offset_words_high{14, 6};
inline constexpr BitField offset_operand{3, 11};
inline constexpr std::uint32_t max_offset_words = 4096;

// Pic send: carries one receive control for the sending tile in `send_words`
// words. A carried PIC value keeps bit 18 and bits 0-17; a carried XPIC value
// keeps bit 13 (in bit 18) and bits 0-12.
inline constexpr WordPattern pic_send{0xF8100000, 0x70100000};
inline constexpr BitField pic_send_carries_pic{19, 1};
inline constexpr BitField pic_send_value_top{18, 1};
inline constexpr BitField pic_send_pic_low{0, 18};
inline constexpr BitField pic_send_xpic_low{0, 13};
// What decoders show as the operand of a Pic send.
inline constexpr BitField pic_send_operand{0, 18};

// PicPair send (SENDPICP), two words. First word: marker 0xF in bits 28-31,
// PIC value bit 18 in bit 27, then `send_words`, `send_operand`,
// `send_control`. Second word: the XPIC value and PIC value bits 0-17.
inline constexpr std::uint32_t pic_pair_marker = 0xF0000000;
inline constexpr BitField pic_pair_pic_top{27, 1};
inline constexpr BitField pic_pair_xpic_value{18, 14};
inline constexpr BitField pic_pair_pic_low{0, 18};

// XPIC values: bit 13 marks a paired receive; bits 0-12 name the physical
// tile to listen to, or hold the teardown value.
inline constexpr BitField xpic_value_paired{13, 1};
inline constexpr BitField xpic_value_source{0, 13};
inline constexpr std::uint32_t xpic_teardown_source = 0x640;

// PIC values: bit 18 clear - bits 0-17 are a destination address in 4-byte
// units; bit 18 set - a paired-format marker whose bits 0-17 are the
// direction of the paired receive (1 or 2) at its start, 0 at its end.
inline constexpr BitField pic_value_format{18, 1};
inline constexpr BitField pic_value_low{0, 18};

} // namespace vexa_exchange::layout
