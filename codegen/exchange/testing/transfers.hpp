// The one way the scheduler's tests write a transfer: its fields, each named
// at the call site so that a source tile cannot pass for a word count, turned
// into the snapshot record or into the pending transfer that
// `pending_from_problem` would make of it (without its checks).
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"
#include "exchange/fabric/topology.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange::test {

struct TransferFields {
  // The transfer's position in its phase; pending transfers only, since a
  // snapshot record's position is its place in the list.
  std::uint32_t index = 0;
  std::uint16_t source = 0;
  std::vector<std::uint32_t> source_addresses = {0};
  std::vector<ExchangeScheduleDestination> destinations;
  std::uint32_t words = 0;
  ExchangeItemWidth width = ExchangeItemWidth::Word32;
};

inline ExchangeScheduleTransfer snapshot_transfer(TransferFields fields) {
  return {.source = fields.source,
          .source_addresses = std::move(fields.source_addresses),
          .destinations = std::move(fields.destinations),
          .words = fields.words,
          .width = fields.width};
}

// A paired transfer's partner is looked up on the Z410 map; the source
// elements are computed from the addresses.
inline PendingTransfer pending_transfer(TransferFields fields) {
  PendingTransfer pending;
  pending.index = fields.index;
  pending.source = fields.source;
  pending.source_addresses = std::move(fields.source_addresses);
  pending.destinations = std::move(fields.destinations);
  pending.words = fields.words;
  pending.width = fields.width;
  if (fields.width == ExchangeItemWidth::Paired64) {
    const auto partner = vexa_exchange::Topology::z410().paired_logical(fields.source);
    VEXA_INVARIANT(partner.has_value(), "test source has a partner");
    pending.partner = *partner;
  }
  pending.refresh_source_elements();
  return pending;
}

} // namespace vexa_codegen::exchange::test
