// SipHash-1-3: the one keyed hash behind every fingerprint in the system (the
// program fingerprint of the report line, the recipe cache's phase fingerprint
// and the storage estimator's row fingerprints). The callers hash
// little-endian byte strings with the all-zero key, so equal inputs give equal
// fingerprints across runs, machines and builds.
//
// `SipHasher13` is incremental: values are appended as little-endian bytes and
// `finish` yields the hash of everything written so far, exactly as if the
// whole byte string had been hashed at once. It is defined here in full so
// that a caller hashing a fixed sequence of values (the storage estimator does
// so twice per destination) gets the block boundaries resolved at compile
// time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vexa_runtime {

class SipHasher13 {
public:
  explicit SipHasher13(std::uint64_t key0 = 0, std::uint64_t key1 = 0)
      : state_{key0 ^ 0x736f6d6570736575, key1 ^ 0x646f72616e646f6d, key0 ^ 0x6c7967656e657261,
               key1 ^ 0x7465646279746573} {}

  void write(std::span<const std::byte> bytes) {
    for (const std::byte byte : bytes)
      write_le(static_cast<std::uint64_t>(byte), 1);
  }
  void write_u8(std::uint8_t value) { write_le(value, 1); }
  void write_u16(std::uint16_t value) { write_le(value, 2); }
  void write_u32(std::uint32_t value) { write_le(value, 4); }
  void write_u64(std::uint64_t value) { write_le(value, 8); }

  // The hash of the bytes written so far; the hasher itself is unchanged, so
  // more bytes may follow.
  std::uint64_t finish() const {
    State state = state_;
    // The final block carries the message length modulo 256 in its top byte.
    state.compress(tail_ | (length_ << 56));
    state.v2 ^= 0xff;
    state.round();
    state.round();
    state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
  }

private:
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

    // One compression round per 8-byte block.
    void compress(std::uint64_t block) {
      v3 ^= block;
      round();
      v0 ^= block;
    }
  };

  // Appends the low `byte_count` bytes of `value`, least significant first.
  void write_le(std::uint64_t value, std::size_t byte_count) {
    length_ += byte_count;
    const std::size_t free_bytes = 8 - tail_size_;
    if (byte_count < free_bytes) {
      tail_ |= value << (8 * tail_size_);
      tail_size_ += byte_count;
      return;
    }
    // Fill the tail to a full block; the rest of `value` starts the next
    // tail. The shifts stay below 64: free_bytes is 1..8, tail_size_ 0..7,
    // and free_bytes is 8 only when the whole value fills the block.
    state_.compress(tail_ | (value << (8 * tail_size_)));
    const std::size_t rest = byte_count - free_bytes;
    tail_ = rest == 0 ? 0 : value >> (8 * free_bytes);
    tail_size_ = rest;
  }

  State state_;
  // Bytes not yet forming a full 8-byte block, little-endian in the low bits.
  std::uint64_t tail_ = 0;
  std::size_t tail_size_ = 0;
  std::uint64_t length_ = 0;
};

// One-shot SipHash-1-3 of `bytes`.
inline std::uint64_t siphash13(std::span<const std::byte> bytes, std::uint64_t key0 = 0,
                               std::uint64_t key1 = 0) {
  SipHasher13 hasher(key0, key1);
  hasher.write(bytes);
  return hasher.finish();
}

} // namespace vexa_runtime
