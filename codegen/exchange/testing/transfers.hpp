// The one way the scheduler's tests write a transfer: a spec with named
// fields, turned into the snapshot record or into the pending transfer that
// `pending_from_problem` would make of it (without its checks). Fields are
// named at every call site, so a source tile cannot pass for a word count.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"
#include "exchange/fabric/topology.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange::test {

struct TransferSpec {
  // The transfer's position in its phase; pending transfers only, since a
  // snapshot record's position is its place in the list.
  std::uint32_t index = 0;
  std::uint16_t source = 0;
  std::vector<std::uint32_t> source_addresses = {0};
  std::vector<ExchangeScheduleDestination> destinations;
  std::uint32_t words = 0;
  ExchangeItemWidth width = ExchangeItemWidth::Word32;
};

inline ExchangeScheduleTransfer snapshot_transfer(TransferSpec spec) {
  return {.source = spec.source,
          .source_addresses = std::move(spec.source_addresses),
          .destinations = std::move(spec.destinations),
          .words = spec.words,
          .width = spec.width};
}

// A paired transfer's partner is looked up on the Z410 map; the source
// elements are computed from the addresses.
inline PendingTransfer pending_transfer(TransferSpec spec) {
  PendingTransfer pending;
  pending.index = spec.index;
  pending.source = spec.source;
  pending.source_addresses = std::move(spec.source_addresses);
  pending.destinations = std::move(spec.destinations);
  pending.words = spec.words;
  pending.width = spec.width;
  if (spec.width == ExchangeItemWidth::Paired64) {
    const auto partner = vexa_exchange::Topology::z410().paired_logical(spec.source);
    VEXA_INVARIANT(partner.has_value(), "test source has a partner");
    pending.partner = *partner;
  }
  pending.refresh_source_elements();
  return pending;
}

} // namespace vexa_codegen::exchange::test
