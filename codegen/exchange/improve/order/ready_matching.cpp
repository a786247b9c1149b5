// Hopcroft-Karp over the wave's heads. Senders are tried in the order the
// caller gives (by the incumbent rank of their first head) and heads in their
// own order, so the matching found is deterministic.
#include "codegen/exchange/improve/order/ready_matching.hpp"

#include <deque>

namespace vexa_codegen::exchange::order {
namespace {

std::uint16_t destination_tile(std::span<const PendingTransfer> transfers, std::uint32_t t) {
  return transfers[t].destinations.front().tile;
}

// Layers the senders breadth-first from the unmatched ones; true when some
// head leads to a free receiving tile, so an augmenting path may exist.
bool layer_senders(std::span<const std::uint16_t> senders,
                   std::span<const PendingTransfer> transfers,
                   const std::vector<std::vector<std::uint32_t>> &heads, ReadyMatching &matching) {
  std::deque<std::uint16_t> queue;
  for (const std::uint16_t sender : senders) {
    if (matching.sender_match[sender]) {
      matching.layer[sender] = unreached_layer;
    } else {
      matching.layer[sender] = 0;
      queue.push_back(sender);
    }
  }
  bool free_tile_reached = false;
  while (!queue.empty()) {
    const std::uint16_t sender = queue.front();
    queue.pop_front();
    for (const std::uint32_t t : heads[sender]) {
      const auto matched = matching.receiver_match[destination_tile(transfers, t)];
      if (!matched) {
        free_tile_reached = true;
      } else if (matching.layer[*matched] == unreached_layer) {
        matching.layer[*matched] = matching.layer[sender] + 1;
        queue.push_back(*matched);
      }
    }
  }
  return free_tile_reached;
}

} // namespace

bool augment_ready_matching(std::uint16_t sender, std::span<const PendingTransfer> transfers,
                            const std::vector<std::vector<std::uint32_t>> &heads,
                            std::vector<std::optional<std::uint32_t>> &sender_match,
                            std::vector<std::optional<std::uint16_t>> &receiver_match,
                            std::vector<std::uint64_t> &layer) {
  // An unreached sender has no next layer; without this guard its layer + 1
  // would wrap to 0.
  const std::uint64_t next = layer[sender] == unreached_layer ? unreached_layer : layer[sender] + 1;
  for (const std::uint32_t t : heads[sender]) {
    const std::uint16_t receiver = destination_tile(transfers, t);
    const auto matched = receiver_match[receiver];
    if (!matched ||
        (next != unreached_layer && layer[*matched] == next &&
         augment_ready_matching(*matched, transfers, heads, sender_match, receiver_match, layer))) {
      sender_match[sender] = t;
      receiver_match[receiver] = sender;
      return true;
    }
  }
  layer[sender] = unreached_layer;
  return false;
}

void maximum_ready_matching(std::span<const std::uint16_t> senders,
                            std::span<const PendingTransfer> transfers,
                            const std::vector<std::vector<std::uint32_t>> &heads,
                            ReadyMatching &matching) {
  while (!senders.empty() && layer_senders(senders, transfers, heads, matching)) {
    bool augmented = false;
    for (const std::uint16_t sender : senders)
      if (!matching.sender_match[sender] &&
          augment_ready_matching(sender, transfers, heads, matching.sender_match,
                                 matching.receiver_match, matching.layer))
        augmented = true;
    if (!augmented)
      return;
  }
}

} // namespace vexa_codegen::exchange::order
