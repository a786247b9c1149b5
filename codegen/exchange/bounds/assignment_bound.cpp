// Why the assignment is a bound. Order the members by their first sent items
// in any schedule, s_1 <= ... <= s_k. The first starts no earlier than its
// head; from each member to the next, s grows by at least their least
// separation in that order; the last member's horizon lies its rest after
// its first sent item, and the phase lasts until then. So the horizon is at
// least head(first) + the separations along the order + rest(last), the cost
// of one Hamiltonian path. Joined through the dummy node (dummy -> first
// costs head(first), last -> dummy costs rest(last)) that path is a tour of
// all k + 1 nodes, and a tour is one assignment of successors among many,
// so the least assignment is no more than the schedule's horizon. The dummy
// may not follow itself: otherwise the members could cycle among themselves
// and drop every head and rest.
#include "codegen/exchange/bounds/assignment_bound.hpp"

#include "codegen/exchange/bounds/pairwise_separation.hpp"

namespace vexa_codegen::exchange {

CostMatrix assignment_costs(MemberOrder order, std::span<const SeparationProfile> profiles,
                            std::span<const std::uint32_t> members) {
  constexpr std::size_t dummy = 0;
  CostMatrix costs(members.size() + 1);
  costs.at(dummy, dummy) = CostMatrix::unusable;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const SeparationProfile &member = profiles[members[i]];
    const std::size_t node = i + 1;
    costs.at(dummy, node) = member.head;
    costs.at(node, dummy) = member.rest;
    costs.at(node, node) = CostMatrix::unusable;
    for (std::size_t j = i + 1; j < members.size(); ++j) {
      const PairSeparation pair =
          least_separation(order, member, profiles[members[j]]).value_or(PairSeparation{});
      costs.at(node, j + 1) = pair.a_then_b;
      costs.at(j + 1, node) = pair.b_then_a;
    }
  }
  return costs;
}

std::int64_t path_cost(MemberOrder order, std::span<const SeparationProfile> profiles,
                       std::span<const std::uint32_t> path) {
  if (path.empty())
    return 0;
  std::int64_t cost = profiles[path.front()].head + profiles[path.back()].rest;
  for (std::size_t i = 0; i + 1 < path.size(); ++i)
    cost += least_separation(order, profiles[path[i]], profiles[path[i + 1]])
                .value_or(PairSeparation{})
                .a_then_b;
  return cost;
}

std::int64_t assignment_bound(MemberOrder order, std::span<const SeparationProfile> profiles,
                              std::span<const std::uint32_t> members) {
  if (members.empty())
    return 0;
  return min_cost_assignment(assignment_costs(order, profiles, members));
}

} // namespace vexa_codegen::exchange
