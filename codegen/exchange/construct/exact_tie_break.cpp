// A shuffled standing is a SipHash of the transfer's index keyed by the
// phase's fingerprint and the shuffle's ordinal: a fixed random permutation
// per phase and ordinal, independent of the standard library's generators,
// which differ between builds.
#include "codegen/exchange/construct/exact_tie_break.hpp"

#include "codegen/exchange/problem/phase_fingerprint.hpp"
#include "runtime/siphash.hpp"

namespace vexa_codegen::exchange::order {
namespace {

std::uint64_t shuffled_draw(std::uint64_t fingerprint, std::uint32_t shuffle,
                            std::uint32_t transfer) {
  vexa_runtime::SipHasher13 hasher(fingerprint, shuffle);
  hasher.write_u32(transfer);
  return hasher.finish();
}

TieStanding standing(const PendingTransfer &transfer, std::uint32_t index, TieRule rule,
                     std::uint64_t draw) {
  switch (rule) {
  case TieRule::MoreItems:
    return {.primary = transfer.items(), .secondary = ~index};
  case TieRule::FewerItems:
    return {.primary = ~std::uint64_t{transfer.items()}, .secondary = index};
  case TieRule::Shuffled:
    return {.primary = draw, .secondary = ~index};
  }
  return {};
}

} // namespace

std::vector<TieStanding> tie_standings(std::span<const PendingTransfer> transfers,
                                       std::uint16_t tile_count, ExactTieBreak tie_break) {
  const std::uint64_t fingerprint =
      tie_break.rule == TieRule::Shuffled ? phase_fingerprint(transfers, tile_count) : 0;
  std::vector<TieStanding> standings;
  standings.reserve(transfers.size());
  for (std::uint32_t t = 0; t < transfers.size(); ++t) {
    const std::uint64_t draw =
        tie_break.rule == TieRule::Shuffled ? shuffled_draw(fingerprint, tie_break.shuffle, t) : 0;
    standings.push_back(standing(transfers[t], t, tie_break.rule, draw));
  }
  return standings;
}

} // namespace vexa_codegen::exchange::order
