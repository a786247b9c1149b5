// The comparison itself: both candidate transfer sets are optimised in full,
// a candidate that cannot be scheduled gives way to the other, and a tie goes
// to the ordinary transfers.
#include "codegen/exchange/widths/transfer_width_selection.hpp"

#include <algorithm>
#include <string_view>

#include "codegen/exchange/improve/optimize_pending_schedule.hpp"
#include "codegen/exchange/log_target.hpp"
#include "codegen/exchange/widths/paired_transfer_alternatives.hpp"
#include "runtime/log.hpp"

namespace vexa_codegen::exchange {
namespace {

using vexa_runtime::field;
using vexa_runtime::LogLevel;

// Every transfer's alternative where it has one, the transfer itself where
// not.
std::vector<PendingTransfer>
paired_list(const std::vector<PendingTransfer> &transfers,
            std::vector<std::optional<PendingTransfer>> &alternatives) {
  std::vector<PendingTransfer> paired;
  paired.reserve(transfers.size());
  for (std::size_t i = 0; i < transfers.size(); ++i)
    paired.push_back(alternatives[i] ? std::move(*alternatives[i]) : transfers[i]);
  return paired;
}

} // namespace

LoweringResult<ScheduledPending> select_transfer_widths(std::uint32_t phase,
                                                        std::vector<PendingTransfer> transfers,
                                                        const vexa_exchange::Topology &topology,
                                                        std::uint16_t tile_count) {
  auto alternatives = paired_transfer_alternatives(transfers, topology, tile_count);
  if (!alternatives)
    return std::unexpected(std::move(alternatives.error()));
  const auto candidates = static_cast<std::uint64_t>(std::count_if(
      alternatives->begin(), alternatives->end(), [](const auto &a) { return a.has_value(); }));
  if (candidates == 0)
    return optimize_owned_pending(topology, std::move(transfers), tile_count);

  std::vector<PendingTransfer> paired_transfers = paired_list(transfers, *alternatives);
  auto ordinary = optimize_owned_pending(topology, std::move(transfers), tile_count);
  auto paired = optimize_owned_pending(topology, std::move(paired_transfers), tile_count);

  if (!paired) {
    VEXA_EVENT(LogLevel::Debug, exchange_log_target, "paired exchange candidate is not encodable",
               field("phase", phase), field("error", paired.error().to_string()));
    return ordinary;
  }
  if (!ordinary) {
    VEXA_EVENT(LogLevel::Debug, exchange_log_target, "ordinary exchange candidate is not encodable",
               field("phase", phase), field("error", ordinary.error().to_string()));
    return paired;
  }
  const std::uint32_t ordinary_horizon = ordinary->improved.schedule.horizon;
  const std::uint32_t paired_horizon = paired->improved.schedule.horizon;
  // Pairing also ties up the partners, so a tie goes to the ordinary form.
  const bool use_paired = paired_horizon < ordinary_horizon;
  VEXA_EVENT(LogLevel::Info, exchange_log_target, "compared ordinary and paired exchange schedules",
             field("phase", phase), field("candidates", candidates),
             field("ordinary_horizon", ordinary_horizon), field("paired_horizon", paired_horizon),
             field("use_paired", use_paired));
  return use_paired ? std::move(paired) : std::move(ordinary);
}

} // namespace vexa_codegen::exchange
