// The footprint step. The storage estimator is not in this build yet, so the
// step charges nothing and prints nothing.
#include "bench/footprint_step.hpp"

namespace replaykit {

FootprintStep::FootprintStep(std::uint16_t tile_count) : tile_count_(tile_count) {}

void FootprintStep::phase(const vexa_codegen::exchange::ExchangeScheduleProblem &, std::FILE *) {}

void FootprintStep::finish(std::FILE *) {}

} // namespace replaykit
