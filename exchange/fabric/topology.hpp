// The hardware model of the exchange fabric for one phase: the map from
// logical tile numbers (as snapshots and the scheduler number tiles) to
// physical tile ids, and the constructors that assemble the instruction rows
// of one transfer from the fabric timing between its endpoints.
//
// A topology is immutable once built. The Z410 board maps its 1472 tiles as
// `z410` describes; a phase of n tiles uses the first n entries of that map.
#pragma once

#include "exchange/exchange_error.hpp"
#include "exchange/fabric/fabric_timing.hpp"
#include "exchange/fabric/point_receiver.hpp"
#include "exchange/words/instruction_row.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vexa_exchange {

// The rows of a point-to-point transfer. The receiver still lacks its source:
// `finalize_point_receiver` writes the sender's physical id in once known.
struct PointToPointExchange {
  InstructionRow sender_row{};
  PointReceiver receiver;

  friend bool operator==(const PointToPointExchange &, const PointToPointExchange &) = default;
};

// The rows of a multicast: one receiver row per receiver, in the order the
// receivers were given, and the sender row.
struct MulticastExchange {
  std::vector<InstructionRow> receiver_rows;
  InstructionRow sender_row{};

  friend bool operator==(const MulticastExchange &, const MulticastExchange &) = default;
};

class Topology {
public:
  static constexpr std::uint32_t z410_tile_count = 1472;

  // The Z410 logical-to-physical map, indexed by logical tile.
  static std::span<const std::uint16_t, z410_tile_count> z410_physical_ids();

  // The whole 1472-tile Z410 board.
  static Topology z410();

  // Takes ownership of a logical-to-physical map (the fabric model's
  // `Topology::new`). Fails with `ReceiverSet` when the list is empty or names
  // a physical tile twice.
  static ExchangeResult<Topology> create(std::vector<std::uint16_t> physical_ids);

  std::uint32_t tile_count() const { return static_cast<std::uint32_t>(physical_ids_.size()); }
  bool contains(std::uint16_t tile) const { return tile < physical_ids_.size(); }
  std::span<const std::uint16_t> physical_ids() const { return physical_ids_; }

  // Physical id of a logical tile; `Tile`(tile) when it is out of range.
  ExchangeResult<std::uint16_t> physical(std::uint16_t tile) const;

  // The logical tile whose physical id differs from `tile`'s only in the
  // partner bit: the other half of a paired (64-bit) transfer. `Tile`(tile)
  // when the tile is out of range or its partner is not in this topology.
  ExchangeResult<std::uint16_t> paired_logical(std::uint16_t tile) const;

  // The row constructors. Every row assumes the exchange starts at the
  // phase-entry sync; `count` is the transfer length in cycles (32-bit words,
  // or 64-bit pairs for a paired transfer), 1..=4148. Failures are returned
  // before anything is logged.

  // A transfer from `sender` to one other tile.
  ExchangeResult<PointToPointExchange> point_to_point(std::uint16_t sender, std::uint16_t receiver,
                                                      std::uint32_t count) const;

  // A transfer from `sender` to every tile of `receivers` (distinct; the
  // sender may be one of several), with the sender's first payload word
  // issued no earlier than `schedule_offset`.
  ExchangeResult<MulticastExchange> multicast(std::uint16_t sender,
                                              std::span<const std::uint16_t> receivers,
                                              std::uint32_t count,
                                              std::uint32_t schedule_offset) const;

  // A 64-bit transfer: the receivers come in partner pairs, each tile taking
  // one half of every 64-bit item.
  ExchangeResult<MulticastExchange> paired_multicast(std::uint16_t sender,
                                                     std::span<const std::uint16_t> receivers,
                                                     std::uint32_t count) const;

  // One receiver row of a paired multicast. `min_time` is the earliest fabric
  // latency over the whole receiver set, so that every receiver's source
  // control lands at cycle 1 or later.
  ExchangeResult<InstructionRow> paired_receiver_row(std::uint16_t sender, std::uint16_t receiver,
                                                     std::uint32_t count,
                                                     std::int32_t min_time) const;

private:
  explicit Topology(std::vector<std::uint16_t> physical_ids);

  // Physical ids of a transfer's two endpoints; `Tile` of the first one out
  // of range, the sender checked first.
  struct EndpointIds {
    std::uint16_t sender;
    std::uint16_t receiver;
  };
  ExchangeResult<EndpointIds> endpoint_ids(std::uint16_t sender, std::uint16_t receiver) const;

  // Logical tile of a physical id, if the id is mapped.
  std::optional<std::uint16_t> logical_of(std::uint16_t physical) const;

  // The checks and the sender row of a multicast, and its receiver rows when
  // `receiver_rows` is given; a paired multicast keeps only the sender row.
  ExchangeResult<InstructionRow>
  assemble_multicast(std::uint16_t sender, std::span<const std::uint16_t> receivers,
                     std::uint32_t count, std::uint32_t schedule_offset,
                     std::vector<InstructionRow> *receiver_rows) const;

  std::vector<std::uint16_t> physical_ids_;
  // (physical id, logical tile), sorted by physical id, for reverse lookups.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> by_physical_;
};

} // namespace vexa_exchange
