// The tile's program and activity list are both looked up before anything is
// written, so an out-of-range tile fails without a partial dump. The program
// is decoded without a base address: instruction positions are shown
// relative to the program's first word.
#include "bench/tile_dump.hpp"

#include <optional>

#include <fmt/format.h>

#include "exchange/diagnostic/diagnostic.hpp"

namespace replaykit {

std::expected<TileDump, ContextError>
tile_dump(const vexa_codegen::exchange::PhysicalExchangePhase &phase, std::size_t tile) {
  const auto out_of_range = [tile] {
    return std::unexpected(plain_error(fmt::format("logical tile {} is out of range", tile)));
  };
  if (tile >= phase.programs.size())
    return out_of_range();
  if (tile >= phase.activities.size())
    return out_of_range();

  auto decoded =
      vexa_exchange::diagnostic::diagnose_plan_program(phase.programs[tile], std::nullopt);
  if (!decoded)
    return std::unexpected(plain_error(decoded.error().to_string()));
  return TileDump{.phase = phase.phase,
                  .tile = tile,
                  .activities = phase.activities[tile],
                  .listing = decoded->render()};
}

std::string tile_dump_text(const TileDump &dump) {
  std::string text;
  auto out = std::back_inserter(text);
  for (const auto &a : dump.activities)
    fmt::format_to(out,
                   "phase={} logicalTile={} transfer={} {} cycles={}..{} memoryEnd={} "
                   "address=0x{:x} words={}\n",
                   dump.phase, dump.tile, a.transfer, to_string(a.kind), a.start, a.end,
                   a.memory_end, a.address, a.words);
  fmt::format_to(out, "phase={} logicalTile={}\n{}\n", dump.phase, dump.tile, dump.listing);
  return text;
}

std::expected<std::string, ContextError>
tile_dump_text(const vexa_codegen::exchange::PhysicalExchangePhase &phase, std::size_t tile) {
  auto dump = tile_dump(phase, tile);
  if (!dump)
    return std::unexpected(std::move(dump.error()));
  return tile_dump_text(*dump);
}

} // namespace replaykit
