// The exchange storage estimator: how many bytes of exchange-program storage
// (exchange table rows) each tile needs for a phase, and over all phases kept
// at once when a tile may reuse the row of an earlier phase with the same
// structure and only different addresses.
//
// A phase is first captured in one pass over its transfers
// (`captured_phase`): per tile the row size, the number of address fields that
// would need patching, and an order-sensitive fingerprint of the tile's send
// and receive events that leaves addresses out. `add` then charges the phase:
// a row seen for the first time on a tile costs its full size, a second use
// costs its patch table, and every later use a smaller patch list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "codegen/exchange/snapshot/snapshot.hpp"

namespace vexa_codegen::estimate {

// What one phase needs, per logical tile.
struct ExchangeStoragePhase {
  explicit ExchangeStoragePhase(std::uint16_t tile_count);

  // Bytes of the tile's exchange row, before rounding.
  std::vector<std::uint64_t> row_bytes;
  // Byte address just past the tile's previous receive in this phase.
  std::vector<std::optional<std::uint64_t>> receive_cursor;
  // Order-sensitive hash of the tile's send and receive events.
  std::vector<std::uint64_t> fingerprint;
  // Address fields to patch when the row is reused.
  std::vector<std::uint64_t> patch_count;
  // False when a Repeat send makes the row unshareable.
  std::vector<bool> shareable;
};

// Captures a phase's transfers in sequence order. Tiles outside
// 0..tile_count-1 are left out of every per-tile entry.
ExchangeStoragePhase captured_phase(std::uint16_t tile_count,
                                    std::span<const exchange::ExchangeScheduleTransfer> transfers);

class ExchangeStorageEstimator {
public:
  explicit ExchangeStorageEstimator(std::uint16_t tile_count);

  std::uint16_t tile_count() const { return tile_count_; }

  // Charges one phase to every tile, sharing rows stored by earlier phases.
  void add(ExchangeStoragePhase phase);

  // Captures and charges `problem`; returns every tile's row bytes rounded up
  // to a multiple of 8, the phase's unshared cost per tile.
  std::vector<std::uint64_t> add_phase(const exchange::ExchangeScheduleProblem &problem);

  // The largest total charged to one tile; 0 without tiles.
  std::uint64_t maximum_bytes() const;

private:
  struct RowKey {
    std::uint64_t fingerprint;
    std::uint64_t rounded_bytes;
    std::uint64_t patch_count;
    friend bool operator==(const RowKey &, const RowKey &) = default;
  };
  struct RowKeyHash {
    std::size_t operator()(const RowKey &key) const;
  };
  // Per stored row: whether it has been reused once already.
  using SeenRows = std::unordered_map<RowKey, bool, RowKeyHash>;

  std::uint64_t charge(std::uint16_t tile, const ExchangeStoragePhase &phase);

  std::uint16_t tile_count_;
  std::vector<std::uint64_t> tile_bytes_;
  std::vector<SeenRows> seen_rows_;
};

} // namespace vexa_codegen::estimate
