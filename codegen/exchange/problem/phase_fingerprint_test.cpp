// The phase fingerprint's byte layout and what does and does not change it.
#include "codegen/exchange/problem/phase_fingerprint.hpp"

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/exchange/testing/relocation.hpp"
#include "codegen/exchange/testing/transfers.hpp"
#include "runtime/siphash.hpp"

namespace vexa_codegen::exchange {
namespace {

using test::pending_transfer;

// Two transfers whose values the first test rebuilds byte by byte.
const std::vector<PendingTransfer> phase = {
    pending_transfer({.source = 3,
                      .source_addresses = {64, 128},
                      .destinations = {{1, 256}, {2, 512}},
                      .words = 6}),
    pending_transfer({.source = 0, .source_addresses = {8}, .destinations = {{3, 16}}, .words = 2}),
};

// Appends the low `width` bytes of `value`, least significant first.
void append_le(std::vector<std::byte> &bytes, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i)
    bytes.push_back(static_cast<std::byte>(value >> (8 * i)));
}

TEST(PhaseFingerprint, HashesTheDocumentedByteString) {
  std::vector<std::byte> bytes;
  append_le(bytes, 4, 2); // tile count
  append_le(bytes, 2, 8); // transfers
  // First transfer: source 3, 6 words, 2 source addresses, 2 destinations, then destination tiles
  // 1 and 2.
  append_le(bytes, 3, 2);
  append_le(bytes, 6, 4);
  append_le(bytes, 2, 8);
  append_le(bytes, 2, 8);
  append_le(bytes, 1, 2);
  append_le(bytes, 2, 2);
  // Second transfer: source 0, 2 words, 1 address, 1 destination, then tile 3.
  append_le(bytes, 0, 2);
  append_le(bytes, 2, 4);
  append_le(bytes, 1, 8);
  append_le(bytes, 1, 8);
  append_le(bytes, 3, 2);
  EXPECT_EQ(phase_fingerprint(phase, 4), vexa_runtime::siphash13(bytes));
}

TEST(PhaseFingerprint, AddressesAndWidthsDoNotEnterItTheShapeDoes) {
  const std::uint64_t original = phase_fingerprint(phase, 4);

  auto relocated = test::relocated(phase, 4096);
  // Making transfer 1 paired as well leaves the hash unchanged, because width is never written.
  relocated[1].width = ExchangeItemWidth::Paired64;
  EXPECT_EQ(phase_fingerprint(relocated, 4), original);

  struct Change {
    const char *name;
    void (*apply)(std::vector<PendingTransfer> &);
  };
  const Change changes[] = {
      {"destination tile", [](auto &p) { p[0].destinations[1].tile = 0; }},
      {"word count", [](auto &p) { p[1].words = 4; }},
      {"source address count", [](auto &p) { p[0].source_addresses.pop_back(); }},
      {"source tile", [](auto &p) { p[1].source = 1; }},
      {"transfer order", [](auto &p) { std::swap(p[0], p[1]); }},
  };
  for (const auto &change : changes) {
    auto changed = phase;
    change.apply(changed);
    EXPECT_NE(phase_fingerprint(changed, 4), original) << change.name;
  }
  // The tile count is hashed first, so the same transfers in a five-tile phase give a different
  // value.
  EXPECT_NE(phase_fingerprint(phase, 5), original);
}

} // namespace
} // namespace vexa_codegen::exchange
