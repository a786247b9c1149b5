#include "codegen/exchange/bounds/conflict_lower_bound.hpp"

#include <algorithm>
#include <vector>

#include "codegen/exchange/bounds/assignment_bound.hpp"
#include "codegen/exchange/bounds/conflict_clique_bound.hpp"
#include "codegen/exchange/bounds/conflict_sets.hpp"
#include "codegen/exchange/bounds/separation_profile.hpp"

namespace vexa_codegen::exchange {

std::uint64_t conflict_lower_bound(const SchedulingProblem &problem,
                                   std::span<const TransferProfile> profiles,
                                   std::span<const std::uint64_t> earliest) {
  const std::vector<SeparationProfile> separations =
      separation_profiles(problem, profiles, earliest);
  std::int64_t bound = 0;
  for (const MemberOrder order : {MemberOrder::FirstSentItem, MemberOrder::Placement}) {
    const ConflictSets sets = greedy_conflict_sets(order, separations, conflict_bound_member_limit);
    bound = std::max({bound, conflict_clique_bound(order, separations, sets.clique),
                      assignment_bound(order, separations, sets.dense)});
  }
  return static_cast<std::uint64_t>(bound);
}

} // namespace vexa_codegen::exchange
