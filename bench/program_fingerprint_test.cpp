// The program fingerprint's byte layout, checked against the hash of the
// byte string written out by hand and against values computed independently
// of this code, and its printed form.
#include "bench/program_fingerprint.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/siphash.hpp"

namespace replaykit {
namespace {

using Programs = std::vector<std::vector<std::uint32_t>>;

TEST(ProgramFingerprint, HashesTileCountThenEachProgramsLengthAndWordsLittleEndian) {
  const Programs programs{{0x11223344, 0xA0B0C0D0}, {}};
  const std::vector<std::uint8_t> layout{
      2,    0,    0,    0,    0, 0, 0, 0, // two tiles, u64
      2,    0,    0,    0,    0, 0, 0, 0, // tile 0: two words, u64
      0x44, 0x33, 0x22, 0x11,             // word 0, u32
      0xD0, 0xC0, 0xB0, 0xA0,             // word 1, u32
      0,    0,    0,    0,    0, 0, 0, 0, // tile 1: no words, u64
  };
  const auto bytes = std::as_bytes(std::span(layout));
  EXPECT_EQ(program_fingerprint(programs), vexa_runtime::siphash13(bytes));
  EXPECT_EQ(fingerprint_text(program_fingerprint(programs)), "8d8137c1af1c5491");
}

TEST(ProgramFingerprint, KnownValues) {
  EXPECT_EQ(fingerprint_text(program_fingerprint({})), "bd60acb658c79e45");
  EXPECT_EQ(fingerprint_text(program_fingerprint({{0x43A00000}})), "7f96a39d50763082");
}

TEST(ProgramFingerprint, EmptyProgramsAndTheirPlaceCount) {
  // The same words under a different split into tiles, or with one more idle
  // tile, are different programs.
  const Programs cases[] = {
      {{}}, {{}, {}}, {{7}, {}}, {{}, {7}}, {{7, 8}}, {{7}, {8}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    for (std::size_t j = i + 1; j < std::size(cases); ++j)
      EXPECT_NE(program_fingerprint(cases[i]), program_fingerprint(cases[j])) << i << " vs " << j;
}

TEST(FingerprintText, SixteenZeroPaddedLowerCaseHexDigits) {
  EXPECT_EQ(fingerprint_text(0), "0000000000000000");
  EXPECT_EQ(fingerprint_text(0xab), "00000000000000ab");
  EXPECT_EQ(fingerprint_text(0xFEDCBA9876543210), "fedcba9876543210");
}

} // namespace
} // namespace replaykit
