// The last word of the exact list scheduler's ranking: how ready transfers
// equal in remaining work and key are ordered. On regular phases (halos,
// all-to-all) such ties are the rule, and which of them goes first decides
// much of the schedule, so the portfolio tries more than one order.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"

namespace vexa_codegen::exchange::order {

enum class TieRule : std::uint8_t {
  MoreItems,  // more items first, then the smaller index
  FewerItems, // fewer items first, then the larger index
  // A random order drawn from the phase's fingerprint and the shuffle's
  // ordinal, then the smaller index: the same on every run and build, and
  // different for each ordinal.
  Shuffled,
};

struct ExactTieBreak {
  TieRule rule = TieRule::MoreItems;
  // Which shuffled order, for `Shuffled`; 0 for the other rules.
  std::uint32_t shuffle = 0;

  friend bool operator==(const ExactTieBreak &, const ExactTieBreak &) = default;
};

// A transfer's standing among tied transfers: the greater goes first. No two
// transfers of a phase stand equal.
struct TieStanding {
  std::uint64_t primary = 0;
  std::uint32_t secondary = 0;

  friend auto operator<=>(const TieStanding &, const TieStanding &) = default;
};

// One standing per transfer, in index order.
std::vector<TieStanding> tie_standings(std::span<const PendingTransfer> transfers,
                                       std::uint16_t tile_count, ExactTieBreak tie_break);

} // namespace vexa_codegen::exchange::order
