// The tile dump: what one logical tile does in a scheduled phase, as its
// placed activities and its decoded exchange program. A debugging view,
// printed once per phase from the first timed run.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "bench/context_error.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"

namespace replaykit {

// What the dump shows of one tile: its activities in placement order and its
// decoded program as rendered text.
struct TileDump {
  std::uint32_t phase = 0;
  std::size_t tile = 0;
  std::vector<vexa_codegen::exchange::ExchangeActivity> activities;
  std::string listing;
};

// The dump of `tile`. Fails when the tile is outside the phase or its
// program does not decode.
std::expected<TileDump, ContextError>
tile_dump(const vexa_codegen::exchange::PhysicalExchangePhase &phase, std::size_t tile);

// The dump's text: one line per activity, then "phase={} logicalTile={}",
// the listing and one more line feed.
std::string tile_dump_text(const TileDump &dump);

// The dump's text for `tile`: one line per activity in placement order, then
// "phase={} logicalTile={}", the rendered decoded program and one more line
// feed. Fails when the tile is outside the phase or its program does not
// decode; nothing is produced then.
std::expected<std::string, ContextError>
tile_dump_text(const vexa_codegen::exchange::PhysicalExchangePhase &phase, std::size_t tile);

} // namespace replaykit
