// The run's footprint step: charges each selected phase to the exchange
// storage estimator, prints the phase's estimate line, and at the end prints
// the table-bytes line with the shared and the unshared maximum per tile.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "codegen/estimate/exchange_storage.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace replaykit {

class FootprintStep {
public:
  explicit FootprintStep(std::uint16_t tile_count);

  // Estimates one phase and prints its estimate line to `out`.
  void phase(const vexa_codegen::exchange::ExchangeScheduleProblem &problem, std::FILE *out);
  // Prints the table-bytes line to `out`.
  void finish(std::FILE *out);

private:
  vexa_codegen::estimate::ExchangeStorageEstimator estimator_;
  // Per tile, the sum of its rounded rows over all phases, without sharing.
  std::vector<std::uint64_t> unshared_bytes_;
};

} // namespace replaykit
