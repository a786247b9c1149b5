// The run's footprint step: charges each selected phase to the exchange
// storage estimator, prints the phase's estimate line, and at the end prints
// the table-bytes line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "codegen/exchange/snapshot.hpp"

namespace replaykit {

class FootprintStep {
public:
  explicit FootprintStep(std::uint16_t tile_count);

  // Estimates one phase and prints its estimate line to `out`.
  void phase(const vexa_codegen::exchange::ExchangeScheduleProblem &problem, std::FILE *out);
  // Prints the table-bytes line to `out`.
  void finish(std::FILE *out);

private:
  std::uint16_t tile_count_;
};

} // namespace replaykit
