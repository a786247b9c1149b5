// The fingerprint of a finished phase's programs: one 64-bit value that is
// equal for equal programs across runs, machines and builds, so that a report
// line can be compared with one taken elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace replaykit {

// SipHash-1-3 with the all-zero key over the little-endian byte string: the
// number of tiles as u64, then per tile the number of words of its program as
// u64 followed by the program's words as u32. Empty programs count through
// their zero length.
std::uint64_t program_fingerprint(const std::vector<std::vector<std::uint32_t>> &programs);

// The fingerprint as the report prints it: 16 lower-case hexadecimal digits.
std::string fingerprint_text(std::uint64_t fingerprint);

} // namespace replaykit
