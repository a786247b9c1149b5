/*
 * Checks that patching writes the address into the first pointer-carrying control of a row and
 * leaves every other word as it was, and that each address or row it cannot patch gives the
 * expected lowering error text. Both tests are table driven: each case copies its row, patches the
 * copy, and compares either the whole row or the error string.
 */
#include "codegen/exchange/schedule/receive_address_patch.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace vexa_codegen::exchange {
namespace {

using vexa_exchange::InstructionRow;

// These two words open and close every test row, and no case expects either to change.
constexpr std::uint32_t sync = 0x41800003;
constexpr std::uint32_t ret = 0x43A00000;
constexpr std::uint32_t xpic = 0x64004321;            // an XPIC control: never a pointer
constexpr std::uint32_t format_pic = 0x60040001;      // PIC with bit 18 set: a format marker
constexpr std::uint32_t pointer_pic = 0x6008ABCD;     // plain PIC pointer, 2 cycles
constexpr std::uint32_t picpair_pointer = 0xF0000000; // SENDPICP carrying a pointer
constexpr std::uint32_t picpair_format = 0xF8000000;  // SENDPICP carrying a format marker

TEST(ReceiveAddressPatch, ThePointerIsTheFirstPlainPicOrPointerCarryingSendpicp) {
  // One success case: `row` is the input, and `patched` is the exact row expected after patching
  // address 0x100.
  struct Case {
    const char *name;
    InstructionRow row;
    InstructionRow patched;
  };
  // Each case's expected row differs from its input in one word, so the cases also prove that
  // later pointer controls stay untouched.
  const Case cases[] = {
      {"plain pointer after other controls",
       {sync, xpic, format_pic, pointer_pic, pointer_pic, ret},
       {sync, xpic, format_pic, 0x60080040, pointer_pic, ret}},
      {"SENDPICP pointer in its second word",
       {sync, picpair_pointer, 0xFFFFFFFF, pointer_pic, ret},
       {sync, picpair_pointer, 0xFFFC0040, pointer_pic, ret}},
      // The second word of a format-carrying SENDPICP looks like a pointer
      // control but is skipped with its first word.
      {"format SENDPICP skipped as a whole",
       {sync, picpair_format, pointer_pic, pointer_pic, ret},
       {sync, picpair_format, pointer_pic, 0x60080040, ret}},
  };
  for (const Case &c : cases) {
    // The case table is const and the patch rewrites the row in place, so each case works on a
    // copy.
    InstructionRow row = c.row;
    ASSERT_TRUE(patch_receive_address(row, 0x100).has_value()) << c.name;
    EXPECT_EQ(row, c.patched) << c.name;
  }
}

TEST(ReceiveAddressPatch, RejectsAddressesAndRowsItCannotPatch) {
  struct Case {
    const char *name;
    InstructionRow row;
    std::uint32_t address;
    std::string error;
  };
  // An empty expected error marks the one case that must succeed, and the last case ends the row
  // on a pointer-carrying SENDPICP so its second word is missing.
  const Case cases[] = {
      {"highest address", {sync, pointer_pic, ret}, 0xFFFFC, ""},
      {"past the pointer's reach",
       {sync, pointer_pic, ret},
       0x100000,
       "tile address 0x100000 is not encodable"},
      {"unaligned", {sync, pointer_pic, ret}, 0x102, "tile address 0x102 is not encodable"},
      {"no pointer", {sync, xpic, format_pic, ret}, 0x100, "tile address 0x100 is not encodable"},
      {"SENDPICP without its second word",
       {sync, xpic, xpic, xpic, xpic, xpic, xpic, xpic, picpair_pointer},
       0x100,
       "exchange schedule is not encodable: truncated SENDPICP payload"},
  };
  for (const Case &c : cases) {
    InstructionRow row = c.row;
    const auto patched = patch_receive_address(row, c.address);
    // Success maps to the empty string, so one comparison covers both the accepted and the
    // rejected cases and prints both strings on a mismatch.
    EXPECT_EQ(patched ? std::string() : patched.error().to_string(), c.error) << c.name;
  }
}

} // namespace
} // namespace vexa_codegen::exchange
