// Both orders of taking conflicting transfers one after another give bounds;
// each has its own greedy sets, since the pairs that conflict differ: by
// first sent item any relation with a positive step both ways, by placement
// a shared receiver, whose step may be negative yet still adds up along the
// placement order.
#include "codegen/exchange/bounds/conflict_lower_bound.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "codegen/exchange/bounds/assignment_bound.hpp"
#include "codegen/exchange/bounds/conflict_clique_bound.hpp"
#include "codegen/exchange/bounds/conflict_sets.hpp"
#include "codegen/exchange/bounds/separation_profile.hpp"

namespace vexa_codegen::exchange {
namespace {

// A cheap path through `members`: the least head first, the least rest
// last, the others ascending between them.
std::vector<std::uint32_t> trial_path(std::span<const SeparationProfile> profiles,
                                      std::span<const std::uint32_t> members) {
  if (members.empty())
    return {};
  const auto first = std::ranges::min(
      members, {}, [&](std::uint32_t t) { return std::pair(profiles[t].head, t); });
  const auto last = std::ranges::min(
      members, {}, [&](std::uint32_t t) { return std::pair(profiles[t].rest, t); });
  std::vector<std::uint32_t> path{first};
  for (const std::uint32_t t : members)
    if (t != first && t != last)
      path.push_back(t);
  if (last != first)
    path.push_back(last);
  return path;
}

} // namespace

std::uint64_t conflict_lower_bound(const SchedulingProblem &problem,
                                   std::span<const TransferProfile> profiles,
                                   std::span<const std::uint64_t> earliest, std::uint64_t known) {
  const std::vector<SeparationProfile> separations =
      separation_profiles(problem, profiles, earliest);
  std::int64_t bound = static_cast<std::int64_t>(
      std::min<std::uint64_t>(known, std::numeric_limits<std::int64_t>::max()));
  for (const MemberOrder order : {MemberOrder::FirstSentItem, MemberOrder::Placement}) {
    const ConflictSets sets = greedy_conflict_sets(order, separations, conflict_bound_member_limit);
    bound = std::max(bound, conflict_clique_bound(order, separations, sets.clique));
    // The Hungarian solve is the bound's one cubic step; skip it where a
    // plain path shows it cannot raise the bound (one sender's queue, say).
    if (path_cost(order, separations, trial_path(separations, sets.dense)) > bound)
      bound = std::max(bound, assignment_bound(order, separations, sets.dense));
  }
  return static_cast<std::uint64_t>(bound);
}

} // namespace vexa_codegen::exchange
