// Preparing a phase for the width path and one run on it. The cache is
// emptied inside the run, so the bench's timed interval covers it.
#include "bench/width_path.hpp"

#include "codegen/exchange/validate/schedule_validation.hpp"
#include "runtime/checked.hpp"

namespace replaykit {

using vexa_codegen::exchange::ExchangeScheduleProblem;
using vexa_codegen::exchange::LoweringResult;
using vexa_codegen::exchange::PhysicalExchangePhase;

std::expected<ExchangeScheduleProblem, ContextError>
relocated_problem(const ExchangeScheduleProblem &problem, std::uint32_t bytes) {
  ExchangeScheduleProblem relocated = problem;
  // Writes the sum back only when checked_add succeeds and reports whether it did; for example
  // 4294967292 + 4 fails and leaves the address as it was.
  const auto move_up = [bytes](std::uint32_t &address) {
    const auto moved = vexa_runtime::checked_add(address, bytes);
    if (moved)
      address = *moved;
    return moved.has_value();
  };
  for (auto &transfer : relocated.transfers) {
    // The first overflow returns at once, so the caller never receives a partly moved copy.
    for (auto &address : transfer.source_addresses)
      if (!move_up(address))
        return std::unexpected(plain_error("relocated address overflow"));
    for (auto &destination : transfer.destinations)
      if (!move_up(destination.address))
        return std::unexpected(plain_error("relocated address overflow"));
  }
  return relocated;
}

std::expected<WidthPath, ContextError> WidthPath::prepare(const Arguments &args,
                                                          std::uint16_t tile_count,
                                                          const ExchangeScheduleProblem &selected) {
  // The path keeps only a pointer to `selected`, so the caller must keep that problem alive for as
  // long as the path is used.
  WidthPath path(tile_count, args.replay_cache, selected);
  if (args.replay_cache) {
    // The cache learns the phase at its exported addresses; only the recipe
    // stays, the result is dropped.
    auto learned = path.cache_.schedule_problem(tile_count, selected);
    if (!learned)
      return std::unexpected(plain_error(learned.error().to_string()));
    // The learned schedule is checked here, before any timed run, so a bad recipe fails the
    // preparation instead of a measurement.
    if (auto valid = vexa_codegen::exchange::validate_exchange_schedule(
            tile_count, learned->problem, learned->phase);
        !valid)
      return std::unexpected(plain_error(valid.error().to_string()));
  }
  // With 0 nothing is copied, and working_problem() keeps returning the selected problem.
  if (args.relocate_by != 0) {
    auto relocated = relocated_problem(selected, args.relocate_by);
    if (!relocated)
      return std::unexpected(std::move(relocated.error()));
    path.relocated_ = std::move(*relocated);
  }
  return path;
}

LoweringResult<PhysicalExchangePhase> WidthPath::run() {
  // When replaying, the recipe learned in prepare is kept, so the run measures replay.
  if (!replay_)
    cache_.clear();
  auto scheduled = cache_.schedule_problem(tile_count_, working_problem());
  if (!scheduled)
    return std::unexpected(std::move(scheduled.error()));
  // scheduled_ changes only after a successful run, so after a failure scheduled_problem() still
  // returns the last success.
  scheduled_ = std::move(scheduled->problem);
  return std::move(scheduled->phase);
}

} // namespace replaykit
