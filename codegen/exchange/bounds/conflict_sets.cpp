// The conflict graph is a bit matrix: a phase of a few thousand transfers
// needs a few hundred kilobytes, and dropping a member only walks its row;
// an ordered set of ranks finds the next member to drop.
// Pairs are evaluated only when they use a common tile, the one thing every
// relation needs, found through a per-tile list of the transfers using it.
#include "codegen/exchange/bounds/conflict_sets.hpp"

#include <bit>
#include <set>
#include <tuple>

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

class ConflictGraph {
public:
  ConflictGraph(MemberOrder order, std::span<const SeparationProfile> profiles)
      : size_(profiles.size()), words_((size_ + 63) / 64), bits_(size_ * words_, 0),
        degree_(size_, 0) {
    build(order, profiles);
  }

  bool conflict(std::size_t a, std::size_t b) const {
    return (bits_[a * words_ + b / 64] >> (b % 64)) & 1;
  }
  std::uint32_t degree(std::size_t transfer) const { return degree_[transfer]; }

  // Calls `visit` with every neighbour of `transfer`, ascending.
  template <typename Visit> void for_each_neighbour(std::size_t transfer, Visit visit) const {
    for (std::size_t w = 0; w < words_; ++w)
      for (std::uint64_t bits = bits_[transfer * words_ + w]; bits != 0; bits &= bits - 1)
        visit(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
  }

  void lower_degree(std::size_t transfer) { --degree_[transfer]; }

private:
  void build(MemberOrder order, std::span<const SeparationProfile> profiles) {
    std::vector<std::vector<std::uint32_t>> users;
    const auto use = [&](std::uint16_t tile, std::size_t transfer) {
      if (users.size() <= tile)
        users.resize(tile + std::size_t{1});
      if (users[tile].empty() || users[tile].back() != transfer)
        users[tile].push_back(static_cast<std::uint32_t>(transfer));
    };
    for (std::size_t t = 0; t < size_; ++t) {
      use(profiles[t].source, t);
      for (const ReceiveSide &receive : profiles[t].receives)
        use(receive.tile, t);
    }
    // Every pair once: from the lower index, stamped so that a pair sharing
    // several tiles is judged once.
    std::vector<std::size_t> judged_for(size_, size_);
    const auto judge = [&](std::size_t a, std::size_t b) {
      if (b <= a || judged_for[b] == a)
        return;
      judged_for[b] = a;
      if (conflict_in(order, profiles[a], profiles[b]))
        connect(a, b);
    };
    for (std::size_t a = 0; a < size_; ++a) {
      for (const std::uint32_t b : users[profiles[a].source])
        judge(a, b);
      for (const ReceiveSide &receive : profiles[a].receives)
        for (const std::uint32_t b : users[receive.tile])
          judge(a, b);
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
  // The members by the order they are dropped in: fewest conflicts, then
  // fewest items, then the larger index.
  using Rank = std::tuple<std::uint32_t, std::int64_t, std::size_t>;
  const auto rank = [&](std::size_t t) {
    return Rank(graph.degree(t), profiles[t].items, profiles.size() - 1 - t);
  };
  std::set<Rank> queue;
  for (std::size_t t = 0; t < profiles.size(); ++t)
    queue.insert(rank(t));
  ConflictSets sets;
  for (std::size_t count = profiles.size(); count > 0; --count) {
    const std::size_t weakest = profiles.size() - 1 - std::get<2>(*queue.begin());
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
    queue.erase(queue.begin());
    alive[weakest] = false;
    graph.for_each_neighbour(weakest, [&](std::size_t other) {
      if (!alive[other])
        return;
      queue.erase(rank(other));
      graph.lower_degree(other);
      queue.insert(rank(other));
    });
  }
  return sets;
}

} // namespace vexa_codegen::exchange
