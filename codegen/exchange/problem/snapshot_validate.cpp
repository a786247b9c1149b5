// Whole-snapshot validation, run once right after a snapshot is read. After it
// succeeds every tile index in the snapshot is below its tile count, which
// the storage estimator and the reports rely on.
#include "codegen/exchange/snapshot/snapshot.hpp"

#include <set>

#include <fmt/format.h>

#include "codegen/exchange/problem/pending_transfer.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_codegen::exchange {

std::expected<void, ExchangeLoweringError> ExchangeScheduleSnapshot::validate() const {
  if (schema_version != supported_schema_version)
    return std::unexpected(ExchangeLoweringError::invalid_snapshot(fmt::format(
        "unsupported schema version {} (expected {})", schema_version, supported_schema_version)));
  if (tile_count < 1 || tile_count > vexa_exchange::Topology::z410_tile_count)
    return std::unexpected(ExchangeLoweringError::invalid_snapshot(
        fmt::format("tile count {} is outside the Z410 topology", tile_count)));

  // Each problem's transfers are checked before the next problem's phase ID,
  // so a faulty transfer is reported ahead of a later duplicate phase.
  std::set<std::uint32_t> seen_phases;
  for (const auto &problem : phases) {
    if (!seen_phases.insert(problem.phase).second)
      return std::unexpected(ExchangeLoweringError::invalid_snapshot(
          fmt::format("duplicate phase {}", problem.phase)));
    // Only the checks of the scheduler's conversion run here: the scheduler
    // converts the phase itself when it runs it.
    if (auto checked = check_problem_transfers(problem, tile_count); !checked)
      return std::unexpected(std::move(checked.error()));
  }
  return {};
}

} // namespace vexa_codegen::exchange
