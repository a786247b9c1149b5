// The greedy list scheduler's queue priorities; the value is the schedule
// mode code the entry point receives.
#pragma once

#include <cstdint>

namespace vexa_codegen::exchange {

enum class GreedyPriority : std::uint8_t {
  Combined = 0,             // one pressure resource per tile, kept up to date only with multicasts
  Directional = 1,          // sending and receiving sides apart, never updated
  RemainingCombined = 2,    // one resource per tile, updated as transfers are placed
  RemainingDirectional = 3, // sending and receiving sides apart, updated
};

} // namespace vexa_codegen::exchange
