// The builder's finished programs, idle tiles included, with their address
// fields cleared.
#include "codegen/exchange/reuse/normalized_rows.hpp"

#include "codegen/exchange/result/physical_exchange_phase.hpp"
#include "exchange/words/address_normalization.hpp"

namespace vexa_codegen::exchange::reuse {

// Finishing the builder is what checks that the programs encode, so a replay or recording cannot
// get rows from a schedule that fails to encode; the builder's error comes back wrapped as an
// `Exchange` lowering error.
LoweringResult<NormalizedRows> normalized_rows(const MaterializedSchedule &schedule) {
  auto finished = schedule.builder.finish();
  if (!finished)
    return std::unexpected(ExchangeLoweringError(finished.error()));
  // A tile with no program becomes the single idle word, so every tile keeps a row and two
  // schedules always compare row for row.
  static constexpr std::uint32_t idle_program[] = {idle_tile_program_word};
  NormalizedRows rows;
  rows.reserve(finished->programs.size());
  // Rows follow the order of `finished->programs`, one per tile.
  for (const auto &program : finished->programs)
    rows.push_back(vexa_exchange::normalized_exchange_address_words(
        program ? std::span<const std::uint32_t>(*program) : idle_program));
  return rows;
}

} // namespace vexa_codegen::exchange::reuse
