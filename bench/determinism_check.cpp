// Field-by-field comparison of two finished phases.
#include "bench/determinism_check.hpp"

namespace replaykit {

bool same_scheduler_output(const vexa_codegen::exchange::PhysicalExchangePhase &reference,
                           const vexa_codegen::exchange::PhysicalExchangePhase &result) {
  // Each == on a vector compares lengths and then elements in order, so an extra, missing or
  // reordered activity or program word counts as a change.
  return reference.phase == result.phase && reference.horizon == result.horizon &&
         reference.active == result.active && reference.programs == result.programs &&
         reference.incoming_bases == result.incoming_bases &&
         reference.tile_horizons == result.tile_horizons &&
         reference.activities == result.activities &&
         reference.repeat_patches == result.repeat_patches;
}

} // namespace replaykit
