// Timing and routing of the exchange fabric between two physical tiles.
//
// A physical tile id packs the tile's place on the fabric: bit 0 is the half
// (h), bit 1 the partner bit (p), bits 2-5 the group (q, whose top bit 5 is
// also read on its own as hi) and bits 6-10 the column. From the ids of a
// sender and a receiver follow the outgoing direction of the sender's payload
// and the cycle at which the receiver must select the sender (`time_to_mux`),
// measured against the first payload word the sender issues. The row
// constructors of `Topology` place every control from these two values.
#pragma once

#include <cstdint>

namespace vexa_exchange {

namespace fabric_detail {

constexpr int half(std::uint16_t id) { return id & 1; }
constexpr int partner_bit(std::uint16_t id) { return (id >> 1) & 1; }
constexpr int group(std::uint16_t id) { return (id >> 2) & 0xF; }
constexpr int high(std::uint16_t id) { return (id >> 5) & 1; }
constexpr int column(std::uint16_t id) { return (id >> 6) & 0x1F; }

// Groups are numbered outwards from both ends of the column, so distances are
// taken between folded group numbers.
constexpr int fold(int group) { return group < 8 ? group : 15 - group; }

// Cycles between the column bus and the receiver's input, by which of the four
// lanes of its group the receiver sits on.
constexpr int column_bus_cycles(std::uint16_t r) {
  const bool same_side = high(r) == half(r);
  if (partner_bit(r) == 0)
    return same_side ? 1 : 5;
  return same_side ? 2 : 4;
}

// Signed distance along the column from the sender's group to the receiver's
// lane; its sign picks the outgoing direction.
constexpr int lane_distance(std::uint16_t s, std::uint16_t r) {
  return 6 * (fold(group(r)) - fold(group(s)) - (half(s) ^ high(s))) + column_bus_cycles(r);
}

} // namespace fabric_detail

// Column (0-31) of a physical tile. Receive pointers are placed by column: the
// payload reaches a tile later the further its column lies along the bus.
constexpr std::uint32_t physical_column(std::uint16_t id) {
  return static_cast<std::uint32_t>(fabric_detail::column(id));
}

// Outgoing direction of a send from `sender` to `receiver`: 1 or 2, the send
// control's direction bits.
constexpr std::uint8_t direction(std::uint16_t sender, std::uint16_t receiver) {
  return fabric_detail::lane_distance(sender, receiver) > 0 ? 1 : 2;
}

// Fabric latency from `sender` to `receiver`: a receiver's source control must
// take effect time_to_mux + 1 cycles after the sender issues its first payload
// word. On the Z410 map it lies in -78..=112 for distinct tiles.
constexpr std::int32_t time_to_mux(std::uint16_t sender, std::uint16_t receiver) {
  using namespace fabric_detail;
  const int s_group = group(sender);
  const int crossing = high(sender) == high(receiver) ? (s_group % 8) + 1 : 16 - (s_group % 8);
  const int distance = lane_distance(sender, receiver);
  return 8 * high(sender) + 4 * fold(s_group) + crossing + 2 * (column(sender) - column(receiver)) -
         group(receiver) - 4 * fold(group(receiver)) + (distance < 0 ? -distance : distance) - 31;
}

} // namespace vexa_exchange
