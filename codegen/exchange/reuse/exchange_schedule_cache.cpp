// The cache's two entry points: `schedule_problem` turns a snapshot phase into
// checked transfers and finishes the chosen schedule; `select` tries the
// phase's recipe and otherwise optimises in full and records a new one.
// Replay failures are never errors: they only send the phase to the full path.
#include "codegen/exchange/reuse/exchange_schedule_cache.hpp"

#include <algorithm>
#include <string_view>

#include "codegen/exchange/bounds/endpoint_lower_bound.hpp"
#include "codegen/exchange/entry/schedule_entry.hpp"
#include "codegen/exchange/problem/phase_fingerprint.hpp"
#include "codegen/exchange/problem/phase_inputs.hpp"
#include "codegen/exchange/widths/paired_transfer_alternatives.hpp"
#include "codegen/exchange/widths/transfer_width_selection.hpp"
#include "runtime/log.hpp"

namespace vexa_codegen::exchange::reuse {
namespace {

using vexa_exchange::Topology;
using vexa_runtime::field;
using vexa_runtime::LogLevel;

// Target under which the replay events below are logged.
constexpr std::string_view log_target = "vexa_codegen::exchange::reuse";

// Only these five fields are carried back into snapshot form; other fields of the pending
// transfer, such as `partner`, are not.
ExchangeScheduleTransfer snapshot_transfer(const PendingTransfer &transfer) {
  return {.source = transfer.source,
          .source_addresses = transfer.source_addresses,
          .destinations = transfer.destinations,
          .words = transfer.words,
          .width = transfer.width};
}

// Built from the transfers the selection chose rather than from the input, so the returned problem
// records the widths actually scheduled.
ExchangeScheduleProblem snapshot_problem(std::uint32_t phase,
                                         const std::vector<PendingTransfer> &transfers) {
  ExchangeScheduleProblem problem{phase, {}};
  problem.transfers.reserve(transfers.size());
  for (const auto &transfer : transfers)
    problem.transfers.push_back(snapshot_transfer(transfer));
  return problem;
}

// Captures what a replay needs: each transfer's width in transfer order, the placement order, the
// normalized rows, and the fingerprint that later decides whether the recipe still matches. Fails
// only when the rows cannot be normalized.
LoweringResult<ScheduleRecipe> record(const ScheduledPending &chosen, std::uint64_t fingerprint) {
  auto rows = normalized_rows(chosen.improved.schedule);
  if (!rows)
    return std::unexpected(std::move(rows.error()));
  ScheduleRecipe recipe;
  recipe.widths.reserve(chosen.transfers.size());
  for (const auto &transfer : chosen.transfers)
    recipe.widths.push_back(transfer.width);
  recipe.order = chosen.improved.schedule.order;
  recipe.rows = std::move(*rows);
  recipe.fingerprint = fingerprint;
  return recipe;
}

} // namespace

LoweringResult<CachedPhaseSchedule>
ExchangeScheduleCache::schedule_problem(std::uint16_t tile_count,
                                        const ExchangeScheduleProblem &problem) {
  // Converts and checks the snapshot phase; its errors are returned unchanged.
  auto inputs = phase_transfers(tile_count, problem);
  if (!inputs)
    return std::unexpected(std::move(inputs.error()));
  const bool any_paired = std::ranges::any_of(inputs->transfers, [](const PendingTransfer &t) {
    return t.width == ExchangeItemWidth::Paired64;
  });
  // Width selection starts from word transfers, so a capture that already holds a paired transfer
  // is refused rather than scheduled.
  if (any_paired)
    return std::unexpected(ExchangeLoweringError::invalid_snapshot(
        "width selection requires an ordinary-transfer capture"));

  auto chosen = select(problem.phase, inputs->topology, std::move(inputs->transfers), tile_count);
  if (!chosen)
    return std::unexpected(std::move(chosen.error()));
  // Read from `chosen->transfers` before `chosen->improved` is moved into the finishing step.
  ExchangeScheduleProblem scheduled = snapshot_problem(problem.phase, chosen->transfers);
  auto phase = finish_exchange_run(tile_count, problem.phase, chosen->receive.receive_bases,
                                   std::move(chosen->improved));
  if (!phase)
    return std::unexpected(std::move(phase.error()));
  return CachedPhaseSchedule{std::move(scheduled), std::move(*phase)};
}

LoweringResult<ScheduledPending>
ExchangeScheduleCache::select(ExchangePhaseId phase, const Topology &topology,
                              std::vector<PendingTransfer> transfers, std::uint16_t tile_count) {
  // The fingerprint is taken while `transfers` is still owned here; the replay only borrows the
  // list, so a failed replay leaves it intact for the full path, which then takes it by move.
  const std::uint64_t fingerprint = phase_fingerprint(transfers, tile_count);
  if (auto replayed = try_replay(phase, topology, transfers, tile_count, fingerprint))
    return std::move(*replayed);

  auto chosen = select_transfer_widths(phase, std::move(transfers), topology, tile_count);
  if (!chosen)
    return std::unexpected(std::move(chosen.error()));
  auto recipe = record(*chosen, fingerprint);
  // A schedule that cannot be recorded fails the phase, even though the full search succeeded.
  if (!recipe)
    return std::unexpected(std::move(recipe.error()));
  // Overwrites any recipe whose fingerprint or size no longer matched, so the next run of this
  // phase replays the new one.
  recipes_.insert_or_assign(phase, std::make_shared<const ScheduleRecipe>(std::move(*recipe)));
  return chosen;
}

std::optional<ScheduledPending>
ExchangeScheduleCache::try_replay(ExchangePhaseId phase, const Topology &topology,
                                  const std::vector<PendingTransfer> &transfers,
                                  std::uint16_t tile_count, std::uint64_t fingerprint) {
  const auto found = recipes_.find(phase);
  if (found == recipes_.end())
    return std::nullopt;
  // Holding its own reference keeps the recipe alive for the whole replay, whatever happens to the
  // map entry.
  const std::shared_ptr<const ScheduleRecipe> recipe = found->second;
  // A changed phase, or one with a different number of transfers, goes to the full path without
  // logging.
  if (recipe->fingerprint != fingerprint || recipe->widths.size() != transfers.size())
    return std::nullopt;

  // Logs at debug level why a stored recipe was given up, then declines the replay.
  const auto abandon = [&](const ExchangeLoweringError &error) {
    VEXA_EVENT(LogLevel::Debug, log_target,
               "exchange choices require reoptimization after placement", field("phase", phase),
               field("error", error.to_string()));
    return std::nullopt;
  };
  auto alternatives = paired_transfer_alternatives(transfers, topology, tile_count);
  if (!alternatives)
    return abandon(alternatives.error());
  auto replay = recipe->replay(transfers, *alternatives, topology, tile_count);
  // A replay failure without an attached error declines silently; one with an error is logged
  // first. Neither becomes a failure of the phase.
  if (!replay) {
    if (replay.error().error)
      return abandon(*replay.error().error);
    return std::nullopt;
  }

  // The bound is recomputed from the replayed transfers rather than stored in the recipe.
  const std::uint32_t lower = endpoint_work_lower_bound(replay->transfers, tile_count);
  VEXA_EVENT(LogLevel::Info, log_target,
             "reused exchange optimization after validating relocated rows", field("phase", phase));
  // Captured before the initializer below moves `replay->schedule`; with no search run, the
  // initial horizon equals the final one and no neighbourhood improvements are counted.
  const std::uint32_t horizon = replay->schedule.horizon;
  return ScheduledPending{.transfers = std::move(replay->transfers),
                          .receive = std::move(replay->receive),
                          .improved = {.schedule = std::move(replay->schedule),
                                       .strategy = ImprovementStrategy::Reused,
                                       .neighborhood_improvements = 0,
                                       .initial_horizon = horizon,
                                       .endpoint_lower_bound = lower}};
}

} // namespace vexa_codegen::exchange::reuse
