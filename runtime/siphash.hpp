// SipHash-1-3: the one keyed hash behind every fingerprint in the system (the
// program fingerprint of the report line, the recipe cache's phase fingerprint
// and the storage estimator's row fingerprints). The callers hash
// little-endian byte strings with the all-zero key, so equal inputs give equal
// fingerprints across runs, machines and builds.
//
// `SipHasher13` is incremental: values are appended as little-endian bytes and
// `finish` yields the hash of everything written so far, exactly as if the
// whole byte string had been hashed at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vexa_runtime {

class SipHasher13 {
public:
  explicit SipHasher13(std::uint64_t key0 = 0, std::uint64_t key1 = 0);

  void write(std::span<const std::byte> bytes);
  void write_u8(std::uint8_t value);
  void write_u16(std::uint16_t value);
  void write_u32(std::uint32_t value);
  void write_u64(std::uint64_t value);

  // The hash of the bytes written so far; the hasher itself is unchanged, so
  // more bytes may follow.
  std::uint64_t finish() const;

private:
  void write_le(std::uint64_t value, std::size_t byte_count);
  void compress(std::uint64_t block);

  std::uint64_t v0_, v1_, v2_, v3_;
  // Bytes not yet forming a full 8-byte block, little-endian in the low bits.
  std::uint64_t tail_ = 0;
  std::size_t tail_size_ = 0;
  std::uint64_t length_ = 0;
};

// One-shot SipHash-1-3 of `bytes`.
std::uint64_t siphash13(std::span<const std::byte> bytes, std::uint64_t key0 = 0,
                        std::uint64_t key1 = 0);

} // namespace vexa_runtime
