// The conflict graph is a bit matrix: a phase of a few thousand transfers
// needs a few hundred kilobytes, and dropping a member only walks its row.
// Pairs are evaluated only when they use a common tile, the one thing every
// relation needs, found through a per-tile list of the transfers using it.
#include "codegen/exchange/bounds/conflict_sets.hpp"

#include <tuple>

#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {
namespace {

bool conflict_in(MemberOrder order, const SeparationProfile &a, const SeparationProfile &b) {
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

  // Takes `transfer` out of every degree that counts it.
  void drop(std::size_t transfer, const std::vector<bool> &alive) {
    for (std::size_t other = 0; other < size_; ++other)
      if (alive[other] && conflict(transfer, other))
        --degree_[other];
  }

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
  ConflictSets sets;
  for (std::size_t count = profiles.size(); count > 0; --count) {
    std::size_t weakest = profiles.size();
    const auto rank = [&](std::size_t t) {
      return std::tuple(graph.degree(t), profiles[t].items, ~t);
    };
    for (std::size_t t = 0; t < profiles.size(); ++t)
      if (alive[t] && (weakest == profiles.size() || rank(t) < rank(weakest)))
        weakest = t;
    if (count <= member_limit) {
      if (sets.dense.empty() && order == MemberOrder::FirstSentItem)
        sets.dense = members_of(alive);
      if (graph.degree(weakest) + std::size_t{1} == count) {
        sets.clique = members_of(alive);
        if (order == MemberOrder::Placement)
          sets.dense = sets.clique;
        break;
      }
    }
    alive[weakest] = false;
    graph.drop(weakest, alive);
  }
  return sets;
}

} // namespace vexa_codegen::exchange
