// The wave loop keeps, per source tile, the ready transfers grouped by
// destination tile, each group ordered by (incumbent rank, index). A sender
// offers only the front transfer of each destination group (its heads), so a
// matching is computed over at most one transfer per (sender, destination)
// pair, and a sender with several ready transfers to one destination offers
// the one placed earliest by the incumbent.
#include "codegen/exchange/improve/order/matching_wave_order.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "codegen/exchange/improve/order/ready_matching.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange::order {
namespace {

using RankedTransfer = std::pair<std::uint64_t, std::uint32_t>;
using ReadyByDestination = std::map<std::uint16_t, std::set<RankedTransfer>>;

std::uint16_t destination_tile(const PendingTransfer &transfer) {
  return transfer.destinations.front().tile;
}

// Point-to-point only, and no tile carrying more than twice the even share of
// the transfers over min(senders, receivers) tiles: a phase dominated by one
// tile gains nothing from matchings.
bool qualifies(std::span<const PendingTransfer> transfers, std::uint16_t tile_count) {
  const std::uint64_t n = transfers.size();
  if (n < 2)
    return false;
  std::vector<std::uint64_t> out_degree(tile_count), in_degree(tile_count);
  for (const auto &transfer : transfers) {
    if (transfer.destinations.size() != 1)
      return false;
    ++out_degree[transfer.source];
    ++in_degree[destination_tile(transfer)];
  }
  std::uint64_t senders = 0, receivers = 0, busiest = 0;
  for (std::uint16_t tile = 0; tile < tile_count; ++tile) {
    senders += out_degree[tile] != 0;
    receivers += in_degree[tile] != 0;
    busiest = std::max({busiest, out_degree[tile], in_degree[tile]});
  }
  const std::uint64_t share_tiles = std::max<std::uint64_t>(1, std::min(senders, receivers));
  const std::uint64_t share = (n + share_tiles - 1) / share_tiles;
  return busiest <= 2 * share;
}

class WaveBuilder {
public:
  WaveBuilder(const SchedulingProblem &problem, std::span<const std::uint32_t> incumbent_order)
      : problem_(problem), transfers_(problem.transfers), rank_(transfers_.size()),
        pending_(transfers_.size()), ready_(problem.tile_count), heads_(problem.tile_count),
        matching_(problem.tile_count) {
    VEXA_INVARIANT(incumbent_order.size() == transfers_.size(), "incumbent order is complete");
    for (std::uint64_t position = 0; position < incumbent_order.size(); ++position)
      rank_[incumbent_order[position]] = position;
    for (std::uint32_t t = 0; t < transfers_.size(); ++t) {
      pending_[t] = problem.predecessors[t].size();
      if (pending_[t] == 0)
        make_ready(t);
    }
    order_.reserve(transfers_.size());
  }

  std::optional<std::vector<std::uint32_t>> run() {
    while (order_.size() < transfers_.size()) {
      const auto wave = next_wave();
      if (wave.empty())
        return std::nullopt;
      for (const std::uint32_t t : wave)
        emit(t);
    }
    return std::move(order_);
  }

private:
  void make_ready(std::uint32_t t) {
    const auto &transfer = transfers_[t];
    auto &queue = ready_[transfer.source][destination_tile(transfer)];
    const RankedTransfer entry{rank_[t], t};
    if (queue.empty() || entry < *queue.begin()) {
      if (!queue.empty())
        remove_head(transfer.source, queue.begin()->second);
      insert_head(transfer.source, t);
    }
    queue.insert(entry);
    active_senders_.insert(transfer.source);
  }

  // `t` was a head when the wave was matched, but an earlier member of the
  // wave may since have readied a transfer of lower rank in front of it.
  void emit(std::uint32_t t) {
    const auto &transfer = transfers_[t];
    auto &by_destination = ready_[transfer.source];
    const auto entry = by_destination.find(destination_tile(transfer));
    VEXA_INVARIANT(entry != by_destination.end(), "wave transfer is ready");
    auto &queue = entry->second;
    const bool head = queue.begin()->second == t;
    queue.erase({rank_[t], t});
    if (head) {
      remove_head(transfer.source, t);
      if (!queue.empty())
        insert_head(transfer.source, queue.begin()->second);
    }
    if (queue.empty())
      by_destination.erase(entry);
    if (by_destination.empty())
      active_senders_.erase(transfer.source);
    order_.push_back(t);
    for (const std::uint32_t s : problem_.successors[t])
      if (--pending_[s] == 0)
        make_ready(s);
  }

  // A sender's heads are the front transfer of each of its destination
  // queues, kept sorted by rank as the queues change, so a wave does not
  // rebuild them from every ready transfer.
  void insert_head(std::uint16_t sender, std::uint32_t t) {
    auto &heads = heads_[sender];
    heads.insert(
        std::ranges::upper_bound(heads, rank_[t], {}, [&](std::uint32_t h) { return rank_[h]; }),
        t);
  }

  void remove_head(std::uint16_t sender, std::uint32_t t) {
    auto &heads = heads_[sender];
    const auto head = std::ranges::find(heads, t);
    VEXA_INVARIANT(head != heads.end(), "ready front is a head");
    heads.erase(head);
  }

  // The senders with heads, ordered by their first head's rank.
  std::vector<std::uint16_t> ordered_senders() const {
    std::vector<std::uint16_t> senders(active_senders_.begin(), active_senders_.end());
    std::ranges::sort(senders, {},
                      [&](std::uint16_t sender) { return rank_[heads_[sender].front()]; });
    return senders;
  }

  std::vector<std::uint32_t> next_wave() {
    const auto senders = ordered_senders();
    maximum_ready_matching(senders, transfers_, heads_, matching_);
    std::vector<std::uint32_t> wave;
    for (const std::uint16_t sender : active_senders_)
      if (const auto t = matching_.sender_match[sender])
        wave.push_back(*t);
    std::ranges::sort(wave, {}, [&](std::uint32_t t) { return rank_[t]; });
    clear_matching(senders);
    return wave;
  }

  // The matching starts empty in every wave. Augmenting paths never unmatch a
  // receiver, so the receivers to clear are those of the final matches.
  void clear_matching(std::span<const std::uint16_t> senders) {
    for (const std::uint16_t sender : senders) {
      if (const auto t = matching_.sender_match[sender])
        matching_.receiver_match[destination_tile(transfers_[*t])].reset();
      matching_.sender_match[sender].reset();
      matching_.layer[sender] = unreached_layer;
    }
  }

  const SchedulingProblem &problem_;
  std::span<const PendingTransfer> transfers_;
  std::vector<std::uint64_t> rank_;
  std::vector<std::uint64_t> pending_;
  std::vector<ReadyByDestination> ready_;
  // Source tiles with at least one ready transfer, ascending.
  std::set<std::uint16_t> active_senders_;
  // Per source tile, its heads sorted by rank.
  std::vector<std::vector<std::uint32_t>> heads_;
  ReadyMatching matching_;
  std::vector<std::uint32_t> order_;
};

} // namespace

std::optional<std::vector<std::uint32_t>>
point_to_point_matching_wave_order(const SchedulingProblem &problem,
                                   std::span<const std::uint32_t> incumbent_order) {
  if (!qualifies(problem.transfers, problem.tile_count))
    return std::nullopt;
  return WaveBuilder(problem, incumbent_order).run();
}

} // namespace vexa_codegen::exchange::order
