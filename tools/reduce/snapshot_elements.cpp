// Candidates are built by copying what stays rather than copying everything
// and erasing, so a candidate of a 20,000-transfer phase costs one pass over
// the transfers it keeps.
#include "tools/reduce/snapshot_elements.hpp"

#include "runtime/invariant.hpp"

namespace replaykit_reduce {
namespace {

using vexa_codegen::exchange::ExchangeItemWidth;
using vexa_codegen::exchange::ExchangeScheduleProblem;
using vexa_codegen::exchange::ExchangeScheduleSnapshot;
using vexa_codegen::exchange::ExchangeScheduleTransfer;

// Copies, in order, each item whose mark is unset; `marked` needs one flag per index of `items`.
// For example, items a, b, c with marks false, true, false give a, c.
template <typename T>
std::vector<T> without_marked(const std::vector<T> &items, const std::vector<bool> &marked) {
  std::vector<T> kept;
  // Reserving the full size means the copy never reallocates, even when nothing is marked.
  kept.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!marked[i])
      kept.push_back(items[i]);
  return kept;
}

// Each DropPhases element stands for a whole phase, so its phase index alone sets the mark.
// `chosen` is indexed like `elements`. Schema version and tile count carry over unchanged.
ExchangeScheduleSnapshot drop_phases(const ExchangeScheduleSnapshot &base,
                                     std::span<const ElementPosition> elements,
                                     const std::vector<bool> &chosen) {
  std::vector<bool> marked(base.phases.size(), false);
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (chosen[i])
      marked[elements[i].phase] = true;
  return {.schema_version = base.schema_version,
          .tile_count = base.tile_count,
          .phases = without_marked(base.phases, marked)};
}

ExchangeScheduleSnapshot drop_transfers(const ExchangeScheduleSnapshot &base,
                                        std::span<const ElementPosition> elements,
                                        const std::vector<bool> &chosen) {
  // There is one mark vector per phase, sized to that phase's transfers, so `marked[p][t]` lines
  // up with `base.phases[p].transfers[t]`.
  std::vector<std::vector<bool>> marked;
  marked.reserve(base.phases.size());
  for (const ExchangeScheduleProblem &problem : base.phases)
    marked.emplace_back(problem.transfers.size(), false);
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (chosen[i])
      marked[elements[i].phase][elements[i].transfer] = true;

  ExchangeScheduleSnapshot result{
      .schema_version = base.schema_version, .tile_count = base.tile_count, .phases = {}};
  result.phases.reserve(base.phases.size());
  // Every phase stays, even one left with no transfers; only its transfer list is filtered.
  // Dropping transfers 0 and 2 of the test snapshot leaves phase 2 present with an empty list.
  for (std::size_t p = 0; p < base.phases.size(); ++p)
    result.phases.push_back({.phase = base.phases[p].phase,
                             .transfers = without_marked(base.phases[p].transfers, marked[p])});
  return result;
}

// Drops the chosen items of one list of every transfer (its destinations or
// its source addresses). The chosen elements of one transfer are adjacent in
// `elements`, which is in snapshot order.
template <typename T>
ExchangeScheduleSnapshot
drop_items(const ExchangeScheduleSnapshot &base, std::vector<T> ExchangeScheduleTransfer::*list,
           std::span<const ElementPosition> elements, const std::vector<bool> &chosen) {
  // The whole snapshot is copied first. Only transfers with at least one chosen item are
  // rewritten; the rest keep their lists as copied.
  ExchangeScheduleSnapshot result = base;
  std::size_t i = 0;
  // Each pass of the outer loop takes the run of adjacent elements that share one phase and
  // transfer, and ends at the first element of the next transfer.
  while (i < elements.size()) {
    const ElementPosition &first = elements[i];
    ExchangeScheduleTransfer &transfer = result.phases[first.phase].transfers[first.transfer];
    std::vector<bool> marked((transfer.*list).size(), false);
    bool any = false;
    for (; i < elements.size() && elements[i].phase == first.phase &&
           elements[i].transfer == first.transfer;
         ++i)
      if (chosen[i]) {
        // For source addresses, item indices start at 1, so a transfer's first address is never
        // marked.
        marked[elements[i].item] = true;
        any = true;
      }
    // A transfer with nothing chosen keeps its list without being rebuilt.
    if (any)
      transfer.*list = without_marked(transfer.*list, marked);
  }
  return result;
}

ExchangeScheduleSnapshot least_words_of(const ExchangeScheduleSnapshot &base,
                                        std::span<const ElementPosition> elements,
                                        const std::vector<bool> &chosen) {
  // Only transfers whose words exceed one item are listed for LeastWords, so each chosen transfer
  // here gets shorter.
  ExchangeScheduleSnapshot result = base;
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (chosen[i]) {
      ExchangeScheduleTransfer &transfer =
          result.phases[elements[i].phase].transfers[elements[i].transfer];
      transfer.words = least_words(transfer.width);
    }
  return result;
}

} // namespace

std::uint32_t least_words(ExchangeItemWidth width) {
  // A Paired64 item takes two words; every other width takes one.
  return width == ExchangeItemWidth::Paired64 ? 2 : 1;
}

std::vector<ElementPosition> reducible_elements(const ExchangeScheduleSnapshot &snapshot,
                                                Reduction reduction) {
  std::vector<ElementPosition> elements;
  for (std::size_t p = 0; p < snapshot.phases.size(); ++p) {
    // DropPhases lists one element per phase whatever its transfers, including a phase that has
    // none.
    if (reduction == Reduction::DropPhases) {
      elements.push_back({.phase = p, .transfer = 0, .item = 0});
      continue;
    }
    const auto &transfers = snapshot.phases[p].transfers;
    for (std::size_t t = 0; t < transfers.size(); ++t) {
      const ExchangeScheduleTransfer &transfer = transfers[t];
      switch (reduction) {
      // This case is never reached, because DropPhases continues above; it keeps the switch
      // covering every enumerator.
      case Reduction::DropPhases:
        break;
      case Reduction::DropTransfers:
        elements.push_back({.phase = p, .transfer = t, .item = 0});
        break;
      case Reduction::DropDestinations:
        for (std::size_t d = 0; d < transfer.destinations.size(); ++d)
          elements.push_back({.phase = p, .transfer = t, .item = d});
        break;
      case Reduction::DropLaterSourceAddresses:
        // The loop starts at 1, so a transfer with a single source address adds no elements.
        for (std::size_t a = 1; a < transfer.source_addresses.size(); ++a)
          elements.push_back({.phase = p, .transfer = t, .item = a});
        break;
      case Reduction::LeastWords:
        // A transfer already at one item is not listed; for example, a Word32 transfer with 1
        // word.
        if (transfer.words > least_words(transfer.width))
          elements.push_back({.phase = p, .transfer = t, .item = 0});
        break;
      }
    }
  }
  return elements;
}

ExchangeScheduleSnapshot apply_reduction(const ExchangeScheduleSnapshot &base, Reduction reduction,
                                         std::span<const ElementPosition> elements,
                                         const std::vector<bool> &chosen) {
  switch (reduction) {
  case Reduction::DropPhases:
    return drop_phases(base, elements, chosen);
  case Reduction::DropTransfers:
    return drop_transfers(base, elements, chosen);
  case Reduction::DropDestinations:
    return drop_items(base, &ExchangeScheduleTransfer::destinations, elements, chosen);
  case Reduction::DropLaterSourceAddresses:
    return drop_items(base, &ExchangeScheduleTransfer::source_addresses, elements, chosen);
  case Reduction::LeastWords:
    return least_words_of(base, elements, chosen);
  }
  // This is reached only when `reduction` holds a value outside the enumerators.
  vexa_runtime::invariant_failed("known reduction", __FILE__, __LINE__);
}

} // namespace replaykit_reduce
