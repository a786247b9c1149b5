// The generator's random source: xoshiro256** seeded through splitmix64. Both
// are fixed, fully specified algorithms, so a seed gives the same snapshot on
// every machine and standard library, which the standard distributions do
// not promise.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace snapshot_gen {

class Random {
public:
  explicit Random(std::uint64_t seed) {
    for (std::uint64_t &word : state_)
      word = splitmix64(seed);
  }

  std::uint64_t next() {
    const std::uint64_t result = std::rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t shifted = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= shifted;
    state_[3] = std::rotl(state_[3], 45);
    return result;
  }

  // Uniform in [0, bound) for bound >= 1, by rejection so that no value is
  // favoured.
  std::uint64_t below(std::uint64_t bound) {
    const std::uint64_t limit = -bound % bound; // 2^64 mod bound
    while (true) {
      const std::uint64_t value = next();
      if (value >= limit)
        return value % bound;
    }
  }

  // Uniform in [low, high].
  std::uint64_t between(std::uint64_t low, std::uint64_t high) {
    return low + below(high - low + 1);
  }

  bool percent(std::uint64_t chance) { return below(100) < chance; }

private:
  static std::uint64_t splitmix64(std::uint64_t &seed) {
    std::uint64_t z = (seed += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }

  std::array<std::uint64_t, 4> state_{};
};

} // namespace snapshot_gen
