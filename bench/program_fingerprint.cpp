// The program fingerprint, written through the incremental hasher so that no
// byte string of the whole phase is ever built.
#include "bench/program_fingerprint.hpp"

#include <fmt/format.h>

#include "runtime/siphash.hpp"

namespace replaykit {

std::uint64_t program_fingerprint(const std::vector<std::vector<std::uint32_t>> &programs) {
  vexa_runtime::SipHasher13 hasher;
  hasher.write_u64(programs.size());
  for (const auto &program : programs) {
    hasher.write_u64(program.size());
    for (const std::uint32_t word : program)
      hasher.write_u32(word);
  }
  return hasher.finish();
}

std::string fingerprint_text(std::uint64_t fingerprint) {
  return fmt::format("{:016x}", fingerprint);
}

} // namespace replaykit
