// One phase of each workload family, filled up to the phase's transfer budget.
#pragma once

#include "tools/snapshot_gen/phase_builder.hpp"
#include "tools/snapshot_gen/workload.hpp"

namespace snapshot_gen {

void fill_phase(Family family, PhaseBuilder &phase);

} // namespace snapshot_gen
