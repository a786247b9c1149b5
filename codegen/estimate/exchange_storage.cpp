// Row capture and charging for the storage estimate. Fingerprints combine
// per-event SipHash values as f * K + h (wrapping), so they depend on the
// order of a tile's events but never on the addresses, except through the
// contiguity of successive receives.
#include "codegen/estimate/exchange_storage.hpp"

#include <algorithm>

#include "runtime/siphash.hpp"

namespace vexa_codegen::estimate {

namespace {

using exchange::ExchangeScheduleTransfer;

constexpr std::uint64_t fingerprint_multiplier = 0x9e3779b185ebca87;

// Row bytes of a send, and the extra bytes of a long send or of a receive that
// does not continue where the previous one ended.
constexpr std::uint64_t send_row_bytes = 8;
constexpr std::uint64_t long_send_extra_bytes = 4;
constexpr std::uint32_t long_send_words = 65;
constexpr std::uint64_t receive_row_bytes = 8;
constexpr std::uint64_t discontinuous_receive_extra_bytes = 4;

// Per-patch bytes of a row's second use (a full patch table) and of every
// later use.
constexpr std::uint64_t first_reuse_patch_bytes = 12;
constexpr std::uint64_t later_reuse_patch_bytes = 4;

enum class EventTag : std::uint8_t { Send = 0, Receive = 1 };

std::uint64_t event_hash(EventTag tag, std::uint16_t tile, std::uint64_t payload_bytes,
                         exchange::ExchangeItemWidth width, std::uint64_t destination_count) {
  vexa_runtime::SipHasher13 hasher;
  hasher.write_u8(static_cast<std::uint8_t>(tag));
  hasher.write_u16(tile);
  hasher.write_u64(payload_bytes);
  hasher.write_u8(static_cast<std::uint8_t>(width));
  hasher.write_u64(destination_count);
  return hasher.finish();
}

std::uint64_t contiguity_hash(bool discontinuous) {
  vexa_runtime::SipHasher13 hasher;
  hasher.write_u8(2);
  hasher.write_u8(discontinuous ? 1 : 0);
  return hasher.finish();
}

void mix(std::uint64_t &fingerprint, std::uint64_t hash) {
  fingerprint = fingerprint * fingerprint_multiplier + hash;
}

constexpr std::uint64_t round_up_to_8(std::uint64_t bytes) { return (bytes + 7) / 8 * 8; }

// What every receive of one transfer shares. The receive event names the
// sender, not the receiver, so its hash is the same for every destination
// and is computed once per transfer.
struct TransferReceives {
  std::uint64_t payload_bytes;
  std::uint64_t event_hash;
};

TransferReceives transfer_receives(const ExchangeScheduleTransfer &transfer) {
  const std::uint64_t payload_bytes = 4 * std::uint64_t{transfer.words};
  return {.payload_bytes = payload_bytes,
          .event_hash = event_hash(EventTag::Receive, transfer.source, payload_bytes,
                                   transfer.width, transfer.destinations.size())};
}

// Steps for one destination: both fingerprints, then the receiver's row and
// contiguity.
void capture_receive(ExchangeStoragePhase &phase, std::uint16_t tile_count,
                     const ExchangeScheduleTransfer &transfer, const TransferReceives &receives,
                     const exchange::ExchangeScheduleDestination &destination) {
  static const std::uint64_t contiguous_hash = contiguity_hash(false);
  static const std::uint64_t discontinuous_hash = contiguity_hash(true);

  const std::uint16_t sender = transfer.source;
  const std::uint64_t destination_count = transfer.destinations.size();
  if (sender < tile_count)
    mix(phase.fingerprint[sender],
        event_hash(EventTag::Send, destination.tile, receives.payload_bytes, transfer.width,
                   destination_count));
  if (destination.tile >= tile_count)
    return;
  const std::uint16_t d = destination.tile;
  mix(phase.fingerprint[d], receives.event_hash);
  const bool discontinuous = phase.receive_cursor[d] != std::uint64_t{destination.address};
  phase.row_bytes[d] += receive_row_bytes + (discontinuous ? discontinuous_receive_extra_bytes : 0);
  if (discontinuous)
    phase.patch_count[d] += 1;
  mix(phase.fingerprint[d], discontinuous ? discontinuous_hash : contiguous_hash);
  phase.receive_cursor[d] = std::uint64_t{destination.address} + receives.payload_bytes;
}

} // namespace

ExchangeStoragePhase::ExchangeStoragePhase(std::uint16_t tile_count)
    : row_bytes(tile_count, 8), receive_cursor(tile_count), fingerprint(tile_count, 0),
      patch_count(tile_count, 0), shareable(tile_count, true) {}

ExchangeStoragePhase captured_phase(std::uint16_t tile_count,
                                    std::span<const ExchangeScheduleTransfer> transfers) {
  ExchangeStoragePhase phase(tile_count);
  for (const ExchangeScheduleTransfer &transfer : transfers) {
    const std::uint16_t sender = transfer.source;
    if (sender < tile_count) {
      phase.row_bytes[sender] +=
          send_row_bytes + (transfer.words >= long_send_words ? long_send_extra_bytes : 0);
      phase.patch_count[sender] += 1;
      if (transfer.source_addresses.size() >= 2)
        phase.shareable[sender] = false;
    }
    const TransferReceives receives = transfer_receives(transfer);
    for (const auto &destination : transfer.destinations)
      capture_receive(phase, tile_count, transfer, receives, destination);
  }
  return phase;
}

std::size_t ExchangeStorageEstimator::RowKeyHash::operator()(const RowKey &key) const {
  std::uint64_t hash = key.fingerprint;
  hash = (hash ^ key.rounded_bytes) * fingerprint_multiplier;
  hash = (hash ^ key.patch_count) * fingerprint_multiplier;
  return static_cast<std::size_t>(hash ^ (hash >> 32));
}

ExchangeStorageEstimator::ExchangeStorageEstimator(std::uint16_t tile_count)
    : tile_count_(tile_count), tile_bytes_(tile_count, 0), seen_rows_(tile_count) {}

std::uint64_t ExchangeStorageEstimator::charge(std::uint16_t tile,
                                               const ExchangeStoragePhase &phase) {
  const std::uint64_t rounded = round_up_to_8(phase.row_bytes[tile]);
  if (!phase.shareable[tile])
    return rounded;
  const std::uint64_t patches = phase.patch_count[tile];
  const auto [row, stored] =
      seen_rows_[tile].try_emplace(RowKey{phase.fingerprint[tile], rounded, patches}, false);
  if (stored)
    return rounded;
  if (!row->second) {
    row->second = true;
    return round_up_to_8(first_reuse_patch_bytes * patches);
  }
  return round_up_to_8(later_reuse_patch_bytes * patches);
}

void ExchangeStorageEstimator::add(ExchangeStoragePhase phase) {
  // A phase captured for another tile count, or edited by hand, is charged
  // only for the tiles that all its arrays and the estimator have.
  const std::size_t tiles =
      std::min({std::size_t{tile_count_}, phase.row_bytes.size(), phase.fingerprint.size(),
                phase.patch_count.size(), phase.shareable.size()});
  for (std::size_t tile = 0; tile < tiles; ++tile)
    tile_bytes_[tile] += charge(static_cast<std::uint16_t>(tile), phase);
}

std::vector<std::uint64_t>
ExchangeStorageEstimator::add_phase(const exchange::ExchangeScheduleProblem &problem) {
  ExchangeStoragePhase phase = captured_phase(tile_count_, problem.transfers);
  std::vector<std::uint64_t> rounded(phase.row_bytes.size());
  std::transform(phase.row_bytes.begin(), phase.row_bytes.end(), rounded.begin(), round_up_to_8);
  add(std::move(phase));
  return rounded;
}

std::uint64_t ExchangeStorageEstimator::maximum_bytes() const {
  return tile_bytes_.empty() ? 0 : *std::max_element(tile_bytes_.begin(), tile_bytes_.end());
}

} // namespace vexa_codegen::estimate
