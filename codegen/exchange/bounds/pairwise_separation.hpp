// The least time between the first sent items of two transfers that any
// placement allows, for the two ways of putting a group of transfers in a
// line. Two transfers relate through a tile they both use: one sender,
// shared receivers, or one's send reading a memory element the other's
// receive writes.
#pragma once

#include <cstdint>
#include <optional>

#include "codegen/exchange/bounds/separation_profile.hpp"

namespace vexa_codegen::exchange {

// The order in which a group of transfers is taken one after another.
enum class MemberOrder {
  // By first sent item: every relation holds in some order, and a pair's
  // separation counts where the other order is ruled out.
  FirstSentItem,
  // By placement: every tile takes its receives in placement order, so a pair
  // with a shared receiver is separated by the earlier one's items and the
  // latency differences on their shared receivers, even where that is
  // negative; other relations do not follow placement order.
  Placement,
};

// For transfers a and b with first sent items at s_a and s_b: in every
// schedule where a comes first in the order, s_b - s_a >= `a_then_b`, and in
// every schedule where b comes first, s_a - s_b >= `b_then_a`.
struct PairSeparation {
  std::int64_t a_then_b = 0;
  std::int64_t b_then_a = 0;

  // Whichever goes first, the other follows strictly later: no schedule
  // starts the two together.
  bool conflicts_both_ways() const { return a_then_b > 0 && b_then_a > 0; }

  friend bool operator==(const PairSeparation &, const PairSeparation &) = default;
};

// By first sent item: both at least 0, both 0 without a relation; never
// empty. By placement: empty for transfers without a shared receiver.
std::optional<PairSeparation> least_separation(MemberOrder order, const SeparationProfile &a,
                                               const SeparationProfile &b);

} // namespace vexa_codegen::exchange
