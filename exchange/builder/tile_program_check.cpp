// A tile program checked against the builder's schedule of the tile.
#include "exchange/builder/tile_program_check.hpp"

#include "exchange/diagnostic/program_validation.hpp"

namespace vexa_exchange::diagnostic {

ExchangeResult<void> validate_tile_program(std::uint16_t tile, const TileProgramSchedule &schedule,
                                           std::span<const std::uint32_t> words) {
  return validate_program_words(tile, schedule.horizon(), schedule.receives(), schedule.senders(),
                                words);
}

} // namespace vexa_exchange::diagnostic
