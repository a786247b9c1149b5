// The address-free shape of a schedule's programs. A recipe replayed on
// relocated transfers is accepted only when its programs have exactly this
// shape again: same instructions, same timing, only addresses moved.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"

namespace vexa_codegen::exchange::reuse {

// Per tile, its program words with every address field cleared.
using NormalizedRows = std::vector<std::vector<std::uint32_t>>;

// Finishes the schedule's programs and clears their addresses; a tile without
// a program counts as the lone `Return`. The builder's error is returned as
// `Exchange`.
LoweringResult<NormalizedRows> normalized_rows(const MaterializedSchedule &schedule);

} // namespace vexa_codegen::exchange::reuse
