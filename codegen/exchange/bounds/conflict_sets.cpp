// The conflict graph is a bit matrix: a phase of a few thousand transfers
// needs a few hundred kilobytes, and dropping a member only walks its row.
// Pairs are evaluated only when they use a common tile the way some relation
// of the order needs (one sender, a shared receiver, or a receive on the
// other's sender tile), found through per-tile lists of senders and
// receivers. The member to drop is found by a scan over the members kept in
// tie order: with degrees falling by one per dropped neighbour, a scan costs
// less than keeping a dense graph's members sorted by degree.
#include "codegen/exchange/bounds/conflict_sets.hpp"

#include <algorithm>
#include <bit>
#include <numeric>
#include <utility>

#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {
namespace {

bool conflict_in(MemberOrder order, const SeparationProfile &a, const SeparationProfile &b) {
  // One sender separates any two of its sends by their items either way.
  if (order == MemberOrder::FirstSentItem && a.source == b.source)
    return true;
  const auto separation = least_separation(order, a, b);
  return separation && (order == MemberOrder::Placement || separation->conflicts_both_ways());
}

// The transfers sending from and receiving on each tile, ascending.
struct TileUsers {
  std::vector<std::vector<std::uint32_t>> senders;
  std::vector<std::vector<std::uint32_t>> receivers;

  explicit TileUsers(std::span<const SeparationProfile> profiles) {
    const auto use = [](std::vector<std::vector<std::uint32_t>> &users, std::uint16_t tile,
                        std::size_t transfer) {
      if (users.size() <= tile)
        users.resize(tile + std::size_t{1});
      users[tile].push_back(static_cast<std::uint32_t>(transfer));
    };
    for (std::size_t t = 0; t < profiles.size(); ++t) {
      use(senders, profiles[t].source, t);
      for (const ReceiveSide &receive : profiles[t].receives)
        use(receivers, receive.tile, t);
    }
  }

  static std::span<const std::uint32_t> on(const std::vector<std::vector<std::uint32_t>> &users,
                                           std::uint16_t tile) {
    return tile < users.size() ? std::span<const std::uint32_t>(users[tile])
                               : std::span<const std::uint32_t>();
  }
};

class ConflictGraph {
public:
  ConflictGraph(MemberOrder order, std::span<const SeparationProfile> profiles)
      : size_(profiles.size()), words_((size_ + 63) / 64), bits_(size_ * words_, 0),
        degree_(size_, 0) {
    build(order, profiles);
  }

  std::uint32_t degree(std::size_t transfer) const { return degree_[transfer]; }

  // Takes `transfer` out of its neighbours' degrees.
  void drop(std::size_t transfer, const std::vector<bool> &alive) {
    for (std::size_t w = 0; w < words_; ++w)
      for (std::uint64_t bits = bits_[transfer * words_ + w]; bits != 0; bits &= bits - 1) {
        const std::size_t other = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
        if (alive[other])
          --degree_[other];
      }
  }

private:
  void build(MemberOrder order, std::span<const SeparationProfile> profiles) {
    const TileUsers users(profiles);
    // Every pair once: from the lower index, stamped so that a pair meeting
    // on several tiles is judged once.
    std::vector<std::size_t> judged_for(size_, size_);
    const auto judge_all = [&](std::size_t a, std::span<const std::uint32_t> others) {
      for (const std::uint32_t b : others) {
        if (b <= a || judged_for[b] == a)
          continue;
        judged_for[b] = a;
        if (conflict_in(order, profiles[a], profiles[b]))
          connect(a, b);
      }
    };
    const bool first_item = order == MemberOrder::FirstSentItem;
    for (std::size_t a = 0; a < size_; ++a) {
      const SeparationProfile &profile = profiles[a];
      if (first_item) {
        judge_all(a, TileUsers::on(users.senders, profile.source));
        judge_all(a, TileUsers::on(users.receivers, profile.source));
      }
      for (const ReceiveSide &receive : profile.receives) {
        judge_all(a, TileUsers::on(users.receivers, receive.tile));
        if (first_item)
          judge_all(a, TileUsers::on(users.senders, receive.tile));
      }
    }
  }

  void connect(std::size_t a, std::size_t b) {
    bits_[a * words_ + b / 64] |= std::uint64_t{1} << (b % 64);
    bits_[b * words_ + a / 64] |= std::uint64_t{1} << (a % 64);
    ++degree_[a];
    ++degree_[b];
  }

  std::size_t size_;
  std::size_t words_;
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> degree_;
};

std::vector<std::uint32_t> members_of(const std::vector<bool> &alive) {
  std::vector<std::uint32_t> members;
  for (std::size_t t = 0; t < alive.size(); ++t)
    if (alive[t])
      members.push_back(static_cast<std::uint32_t>(t));
  return members;
}

} // namespace

ConflictSets greedy_conflict_sets(MemberOrder order, std::span<const SeparationProfile> profiles,
                                  std::size_t member_limit) {
  VEXA_INVARIANT(member_limit > 0, "conflict sets hold a member");
  ConflictGraph graph(order, profiles);
  std::vector<bool> alive(profiles.size(), true);
  // The members in the order ties are dropped in: fewer items, then the
  // larger index first. The first of them with the fewest conflicts goes.
  std::vector<std::uint32_t> queue(profiles.size());
  std::iota(queue.begin(), queue.end(), std::uint32_t{0});
  std::ranges::sort(queue, {}, [&](std::uint32_t t) {
    return std::pair(profiles[t].items, profiles.size() - t);
  });
  ConflictSets sets;
  while (!queue.empty()) {
    const std::size_t count = queue.size();
    const auto weakest_at =
        std::ranges::min_element(queue, {}, [&](std::uint32_t t) { return graph.degree(t); });
    const std::uint32_t weakest = *weakest_at;
    const std::size_t degree = graph.degree(weakest);
    if (count <= member_limit) {
      const bool half_conflict = 2 * degree + 1 >= count;
      if (sets.dense.empty() && order == MemberOrder::FirstSentItem && half_conflict)
        sets.dense = members_of(alive);
      if (degree + 1 == count) {
        sets.clique = members_of(alive);
        if (order == MemberOrder::Placement)
          sets.dense = sets.clique;
        break;
      }
    }
    queue.erase(weakest_at);
    alive[weakest] = false;
    graph.drop(weakest, alive);
  }
  return sets;
}

} // namespace vexa_codegen::exchange
