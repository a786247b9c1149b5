// The tile dump: what one logical tile does in a scheduled phase, as its
// placed activities and its decoded exchange program. A debugging view,
// printed once per phase from the first timed run.
#pragma once

#include <cstddef>
#include <cstdio>
#include <expected>
#include <string>

#include "bench/context_error.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"

namespace replaykit {

// The dump's text for `tile`: one line per activity in placement order, then
// "phase={} logicalTile={}", the rendered decoded program and one more line
// feed. Fails when the tile is outside the phase or its program does not
// decode; nothing is produced then.
std::expected<std::string, ContextError>
tile_dump_text(const vexa_codegen::exchange::PhysicalExchangePhase &phase, std::size_t tile);

// Prints `tile_dump_text` to `out`; on failure prints nothing.
std::expected<void, ContextError>
dump_tile(const vexa_codegen::exchange::PhysicalExchangePhase &phase, std::size_t tile,
          std::FILE *out);

} // namespace replaykit
