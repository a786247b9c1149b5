// SipHash-1-3 against reference values computed independently from the
// algorithm's description, across the block boundaries that matter (empty,
// partial, exactly one block, one block plus a byte), and incremental writes
// against one-shot hashing.
#include "runtime/siphash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vexa_runtime {
namespace {

// Builds the message 0, 1, ..., length - 1, where each byte is the low eight bits of its index.
// The lengths used here stay at 64 or below.
std::vector<std::byte> counting_bytes(std::size_t length) {
  std::vector<std::byte> bytes(length);
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<std::byte>(i);
  return bytes;
}

// The keys' little-endian bytes run 00 to 0f across key0 and then key1.
constexpr std::uint64_t sequential_key0 = 0x0706050403020100;
constexpr std::uint64_t sequential_key1 = 0x0f0e0d0c0b0a0908;

// One row per message length: the expected hash under the sequential key, and the expected hash
// under the default key that siphash13 uses when no key is passed.
struct Vector {
  std::size_t length;
  std::uint64_t with_sequential_key;
  std::uint64_t with_zero_key;
};

// Message i is the bytes 0, 1, ..., length - 1.
constexpr std::array<Vector, 11> vectors{{
    {0, 0xabac0158050fc4dc, 0xd1fba762150c532c},
    {1, 0xc9f49bf37d57ca93, 0x68a914128e01e473},
    {7, 0xd3927d989bb11140, 0x2f098ab0c751325a},
    {8, 0x369095118d299a8e, 0xead411e67ebe2eea},
    {9, 0x25a48eb36c063de4, 0x75927f9d95124362},
    {15, 0xd320d86d2a519956, 0xf30eb725bb91c9ea},
    {16, 0xcc4fdd1a7d908b66, 0x8972188433a5c5b7},
    {17, 0x9cf2689063dbd80c, 0x4883c49a2c009c1d},
    {20, 0xc0dc2f46a6cce040, 0x639e355ae68c0100},
    {63, 0x9d199062b7bbb3a8, 0x385d3e39e5f37359},
    {64, 0xf17997ec4b4a6065, 0x75e05fd5bbc870c6},
}};

// Each length is hashed twice, once with explicit keys and once with the defaulted ones, so both
// paths through the constructor are checked.
TEST(SipHash13, MatchesReferenceVectors) {
  for (const Vector &vector : vectors) {
    const auto bytes = counting_bytes(vector.length);
    EXPECT_EQ(siphash13(bytes, sequential_key0, sequential_key1), vector.with_sequential_key)
        << "length " << vector.length;
    EXPECT_EQ(siphash13(bytes), vector.with_zero_key) << "length " << vector.length;
  }
}

// Two-byte messages that differ only in their second byte. Both bytes stay in `tail_`, so only
// finish's length-carrying block mixes them in.
TEST(SipHash13, ContiguityFlagConstants) {
  SipHasher13 contiguous;
  contiguous.write_u8(2);
  contiguous.write_u8(0);
  EXPECT_EQ(contiguous.finish(), 0x38c7c12618d6de94u);

  SipHasher13 discontinuous;
  discontinuous.write_u8(2);
  discontinuous.write_u8(1);
  EXPECT_EQ(discontinuous.finish(), 0x448e2596803b761bu);
}

TEST(SipHash13, TypedWritesAreLittleEndianBytes) {
  // The estimator's 20-byte event key: u8, u16, u64, u8, u64.
  SipHasher13 typed;
  // The typed writes total 1 + 2 + 8 + 1 + 8 = 20 bytes. The first u64 starts at offset 3: its low
  // five bytes complete the first block and its top three start the tail. The last u64 starts at
  // offset 4 and completes the second block. Four bytes are left for finish.
  typed.write_u8(0);
  typed.write_u16(5);
  typed.write_u64(256);
  typed.write_u8(1);
  typed.write_u64(3);
  EXPECT_EQ(typed.finish(), 0x39cdc3cc493810e5u);

  // Values that straddle block boundaries at every offset.
  for (std::size_t offset = 0; offset < 8; ++offset) {
    // Prefixes of 0 to 7 bytes move where each later value lands in a block, so every split case
    // in write_le is reached. `expected` records each value's bytes least significant first, which
    // mirrors what the typed writes should append.
    SipHasher13 incremental(sequential_key0, sequential_key1);
    incremental.write(counting_bytes(offset));
    std::vector<std::byte> expected = counting_bytes(offset);
    for (std::uint32_t word : {0x03020100u, 0xdeadbeefu}) {
      incremental.write_u32(word);
      for (int shift = 0; shift < 32; shift += 8)
        expected.push_back(static_cast<std::byte>(word >> shift));
    }
    incremental.write_u64(0x8877665544332211u);
    for (int shift = 0; shift < 64; shift += 8)
      expected.push_back(static_cast<std::byte>(0x8877665544332211u >> shift));
    // The incremental hash must equal the one-shot hash of the same byte string.
    EXPECT_EQ(incremental.finish(), siphash13(expected, sequential_key0, sequential_key1))
        << "offset " << offset;
  }
}

TEST(SipHash13, FinishLeavesTheHasherUsable) {
  SipHasher13 hasher;
  hasher.write(counting_bytes(9));
  // finish works on a copy of the state, so a second call gives the same value and writing can
  // continue afterwards.
  const std::uint64_t first = hasher.finish();
  EXPECT_EQ(first, hasher.finish());
  // These six bytes extend the counting message from 9 to 15 bytes (0 to 14). The result must
  // therefore equal the default-key value in the 15-byte reference row.
  hasher.write_u8(9);
  hasher.write_u8(10);
  hasher.write_u8(11);
  hasher.write_u8(12);
  hasher.write_u8(13);
  hasher.write_u8(14);
  EXPECT_EQ(hasher.finish(), 0xf30eb725bb91c9eau);
}

} // namespace
} // namespace vexa_runtime
