// The checks run in the order a reader meets the fields, so the first fault
// reported is the first one in the file.
#include "codegen/exchange/problem/snapshot_validation.hpp"

#include <set>

#include <fmt/format.h>

#include "codegen/exchange/problem/pending_transfer.hpp"
#include "codegen/exchange/problem/phase_inputs.hpp"

namespace vexa_codegen::exchange {

std::expected<void, ExchangeLoweringError>
validate_snapshot(const ExchangeScheduleSnapshot &snapshot) {
  constexpr std::uint32_t supported = ExchangeScheduleSnapshot::supported_schema_version;
  if (snapshot.schema_version != supported)
    return std::unexpected(ExchangeLoweringError::invalid_snapshot(fmt::format(
        "unsupported schema version {} (expected {})", snapshot.schema_version, supported)));
  if (auto checked = check_tile_count(snapshot.tile_count); !checked)
    return std::unexpected(std::move(checked.error()));

  // Each problem's transfers are checked before the next problem's phase ID,
  // so a faulty transfer is reported ahead of a later duplicate phase.
  std::set<std::uint32_t> seen_phases;
  for (const auto &problem : snapshot.phases) {
    if (!seen_phases.insert(problem.phase).second)
      return std::unexpected(ExchangeLoweringError::invalid_snapshot(
          fmt::format("duplicate phase {}", problem.phase)));
    // Only the checks of the scheduler's conversion run here: the scheduler
    // converts the phase itself when it runs it.
    if (auto checked = check_problem_transfers(problem, snapshot.tile_count); !checked)
      return std::unexpected(std::move(checked.error()));
  }
  return {};
}

} // namespace vexa_codegen::exchange
