/*
 * Measures a snapshot by counting its phases, transfers and destinations and summing the
 * transfers' payload words, then formats the reducer's two closing lines from those sizes and from
 * the minimality check's counts.
 */
#include "tools/reduce/reduction_report.hpp"

#include <string_view>

#include <fmt/format.h>

namespace replaykit_reduce {
namespace {

// The singular form is used only for exactly 1, so 0 takes the plural: "0 later source addresses",
// "1 phase".
std::string counted(std::size_t count, std::string_view singular, std::string_view plural) {
  return fmt::format("{} {}", count, count == 1 ? singular : plural);
}

} // namespace

SnapshotSize size_of(const vexa_codegen::exchange::ExchangeScheduleSnapshot &snapshot) {
  SnapshotSize size{
      .phases = snapshot.phases.size(), .transfers = 0, .destinations = 0, .words = 0};
  for (const auto &problem : snapshot.phases) {
    size.transfers += problem.transfers.size();
    for (const auto &transfer : problem.transfers) {
      size.destinations += transfer.destinations.size();
      // Words are summed as stored, whatever the item width: a Word32 transfer of 29 and a
      // Paired64 transfer of 4 give 33.
      size.words += transfer.words;
    }
  }
  return size;
}

std::string minimality_line(const SingleRemovals &checked) {
  return fmt::format(
      "verified 1-minimal: removing any one of its {}, {}, {} and {} makes it uninteresting\n",
      counted(checked.phases, "phase", "phases"),
      counted(checked.transfers, "transfer", "transfers"),
      counted(checked.destinations, "destination", "destinations"),
      counted(checked.later_source_addresses, "later source address", "later source addresses"));
}

std::string reduced_line(const SizeChange &change, std::size_t tests, double total_ms) {
  const SnapshotSize &before = change.before;
  const SnapshotSize &after = change.after;
  // totalMs is printed to three decimals, so 4677.9634 becomes 4677.963; the other values are
  // printed as plain integers.
  return fmt::format("reduced phases={}->{} transfers={}->{} destinations={}->{} words={}->{} "
                     "tests={} totalMs={:.3f}\n",
                     before.phases, after.phases, before.transfers, after.transfers,
                     before.destinations, after.destinations, before.words, after.words, tests,
                     total_ms);
}

} // namespace replaykit_reduce
