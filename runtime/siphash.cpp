// SipHash with one compression round per 8-byte block and three finalisation
// rounds. Partial blocks are accumulated in `tail_` so that values of any
// width can be appended without copying them into a buffer first.
#include "runtime/siphash.hpp"

#include <bit>

namespace vexa_runtime {

namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t block) {
    v3 ^= block;
    round();
    v0 ^= block;
  }
};

} // namespace

SipHasher13::SipHasher13(std::uint64_t key0, std::uint64_t key1)
    : v0_(key0 ^ 0x736f6d6570736575), v1_(key1 ^ 0x646f72616e646f6d),
      v2_(key0 ^ 0x6c7967656e657261), v3_(key1 ^ 0x7465646279746573) {}

void SipHasher13::compress(std::uint64_t block) {
  State state{v0_, v1_, v2_, v3_};
  state.compress(block);
  v0_ = state.v0;
  v1_ = state.v1;
  v2_ = state.v2;
  v3_ = state.v3;
}

// Appends the low `byte_count` bytes of `value`, least significant first.
void SipHasher13::write_le(std::uint64_t value, std::size_t byte_count) {
  length_ += byte_count;
  const std::size_t free_bytes = 8 - tail_size_;
  if (byte_count < free_bytes) {
    tail_ |= value << (8 * tail_size_);
    tail_size_ += byte_count;
    return;
  }
  // Fill the tail to a full block; the rest of `value` starts the next tail.
  // The shifts stay below 64 because free_bytes is 1..8 and tail_size_ 0..7.
  const std::uint64_t block = tail_ | (value << (8 * tail_size_));
  compress(block);
  const std::size_t rest = byte_count - free_bytes;
  tail_ = rest == 0 ? 0 : value >> (8 * free_bytes);
  tail_size_ = rest;
}

void SipHasher13::write(std::span<const std::byte> bytes) {
  for (const std::byte byte : bytes)
    write_le(static_cast<std::uint64_t>(byte), 1);
}

void SipHasher13::write_u8(std::uint8_t value) { write_le(value, 1); }
void SipHasher13::write_u16(std::uint16_t value) { write_le(value, 2); }
void SipHasher13::write_u32(std::uint32_t value) { write_le(value, 4); }
void SipHasher13::write_u64(std::uint64_t value) { write_le(value, 8); }

std::uint64_t SipHasher13::finish() const {
  State state{v0_, v1_, v2_, v3_};
  // The final block carries the message length modulo 256 in its top byte.
  state.compress(tail_ | (length_ << 56));
  state.v2 ^= 0xff;
  state.round();
  state.round();
  state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

std::uint64_t siphash13(std::span<const std::byte> bytes, std::uint64_t key0, std::uint64_t key1) {
  SipHasher13 hasher(key0, key1);
  hasher.write(bytes);
  return hasher.finish();
}

} // namespace vexa_runtime
