// The fingerprint's byte string, hashed as it is produced.
#include "codegen/exchange/problem/phase_fingerprint.hpp"

#include "runtime/siphash.hpp"

namespace vexa_codegen::exchange {

std::uint64_t phase_fingerprint(std::span<const PendingTransfer> transfers,
                                std::uint16_t tile_count) {
  vexa_runtime::SipHasher13 hasher;
  hasher.write_u16(tile_count);
  // Each list is preceded by its length, so moving a destination tile from one transfer to the
  // next changes the bytes and therefore the hash.
  hasher.write_u64(transfers.size());
  for (const auto &transfer : transfers) {
    // Width and every address are left out; only the number of source addresses enters.
    hasher.write_u16(transfer.source);
    hasher.write_u32(transfer.words);
    hasher.write_u64(transfer.source_addresses.size());
    hasher.write_u64(transfer.destinations.size());
    for (const auto &destination : transfer.destinations)
      hasher.write_u16(destination.tile);
  }
  return hasher.finish();
}

} // namespace vexa_codegen::exchange
