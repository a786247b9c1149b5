// The run's footprint step: charges each selected phase to the exchange
// storage estimator, gives the phase's estimate line, and at the end the
// table-bytes line with the shared and the unshared maximum per tile.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/line_fields.hpp"
#include "codegen/estimate/exchange_storage.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace replaykit {

class FootprintStep {
public:
  explicit FootprintStep(std::uint16_t tile_count);

  // Estimates one phase; the fields of its estimate line.
  LineFields phase(const vexa_codegen::exchange::ExchangeScheduleProblem &problem);
  // The fields of the table-bytes line over the phases estimated so far.
  LineFields table_bytes() const;

private:
  vexa_codegen::estimate::ExchangeStorageEstimator estimator_;
  // Per tile, the sum of its rounded rows over all phases, without sharing.
  std::vector<std::uint64_t> unshared_bytes_;
};

} // namespace replaykit
