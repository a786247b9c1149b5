// Phases the scheduler's tests share: a small hand-made halo that trips the
// instruction alignment, and the workload generator's phases as pending
// transfers.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/testing/transfers.hpp"
#include "workload/workload.hpp"

namespace vexa_codegen::exchange::test {

// Six tiles in a ring-like halo, each sending one 8-word block to three
// neighbours, then a second round from four of them. Placed in index order
// without proving each placement, two controls of one tile end up where no
// SENDPICP can carry them on an aligned word, so the finished programs fail on
// alignment.
inline std::vector<PendingTransfer> alignment_sensitive_halo() {
  struct Row {
    std::uint16_t source;
    std::uint32_t source_address;
    std::uint16_t a, b, c;
    std::uint32_t base;
  };
  const Row rows[] = {
      {0, 0, 1, 4, 2, 0},     {1, 0, 0, 5, 3, 0},     {2, 32, 3, 0, 4, 0},
      {3, 64, 2, 1, 5, 0},    {4, 64, 5, 2, 0, 0},    {5, 32, 4, 3, 1, 0},
      {0, 256, 1, 4, 2, 256}, {1, 256, 0, 5, 3, 256}, {2, 352, 3, 0, 4, 256},
      {3, 256, 2, 1, 5, 256},
  };
  std::vector<PendingTransfer> transfers;
  for (const Row &row : rows) {
    const auto index = static_cast<std::uint32_t>(transfers.size());
    transfers.push_back(pending_transfer({.index = index,
                                          .source = row.source,
                                          .source_addresses = {row.source_address},
                                          .destinations = {{row.a, row.base + 128},
                                                           {row.b, row.base + 192},
                                                           {row.c, row.base + 224}},
                                          .words = 8}));
  }
  return transfers;
}

// The transfers of one generated phase of `family`; none when the generator
// or the conversion refuses it.
inline std::vector<PendingTransfer> generated_phase(snapshot_gen::Family family,
                                                    std::uint16_t tile_count,
                                                    std::uint32_t transfers, std::uint64_t seed) {
  const auto phase = snapshot_gen::generate_phase(family, tile_count, transfers, seed);
  if (!phase)
    return {};
  auto pending = pending_from_problem(*phase, tile_count);
  return pending ? std::move(*pending) : std::vector<PendingTransfer>{};
}

} // namespace vexa_codegen::exchange::test
