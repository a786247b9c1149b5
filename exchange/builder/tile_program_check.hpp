// Checking a tile's encoded program against the tile's schedule in the phase
// program builder: its horizon, its receive controls and its messages' cycles.
// `finish` runs this on every program it yields.
#pragma once

#include <cstdint>
#include <span>

#include "exchange/builder/tile_program_schedule.hpp"
#include "exchange/exchange_error.hpp"

namespace vexa_exchange::diagnostic {

// The program checks of `validate_program_words` against `schedule`; the
// first failure is returned.
ExchangeResult<void> validate_tile_program(std::uint16_t tile, const TileProgramSchedule &schedule,
                                           std::span<const std::uint32_t> words);

} // namespace vexa_exchange::diagnostic
