// One phase of each workload family, filled up to the phase's transfer budget.
#pragma once

#include "workload/phase_builder.hpp"
#include "workload/workload.hpp"

namespace snapshot_gen {

void fill_phase(Family family, PhaseBuilder &phase);

} // namespace snapshot_gen
