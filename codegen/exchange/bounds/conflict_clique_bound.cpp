// Take the members in the order of their first sent items in any schedule.
// The first of them starts no earlier than its head, so no earlier than the
// least head. Each step from a member x to the next one y spans at least the
// least separation of x then y (the pair's separation when x goes first),
// which is at least x's least separation to any other member. The steps leave
// from every member but the last, so together they span at least the sum of
// all members' least separations less one of them, at least less the largest.
// The last member runs its rest after its first sent item, at least the
// least rest, and the phase lasts until then.
#include "codegen/exchange/bounds/conflict_clique_bound.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "codegen/exchange/bounds/pairwise_separation.hpp"

namespace vexa_codegen::exchange {

std::int64_t conflict_clique_bound(MemberOrder order, std::span<const SeparationProfile> profiles,
                                   std::span<const std::uint32_t> members) {
  if (members.empty())
    return 0;
  constexpr std::int64_t none = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int64_t> least(members.size(), members.size() > 1 ? none : 0);
  std::int64_t head = none;
  std::int64_t rest = none;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const SeparationProfile &member = profiles[members[i]];
    head = std::min(head, member.head);
    rest = std::min(rest, member.rest);
    for (std::size_t j = i + 1; j < members.size(); ++j) {
      const PairSeparation pair =
          least_separation(order, member, profiles[members[j]]).value_or(PairSeparation{});
      least[i] = std::min(least[i], pair.a_then_b);
      least[j] = std::min(least[j], pair.b_then_a);
    }
  }
  std::int64_t steps = 0;
  for (const std::int64_t separation : least)
    steps += separation;
  return head + steps - std::ranges::max(least) + rest;
}

} // namespace vexa_codegen::exchange
