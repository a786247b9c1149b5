// The independent check of a finished phase. It reads only the snapshot
// phase, the finished phase's programs and activity lists and the Z410
// partner relation: every program is decoded again, every activity is matched
// against the snapshot's transfers, and the per-transfer counts are rebuilt
// from the activities rather than taken from the scheduler.
//
// The checks run in a fixed order and stop at the first failure, so a phase
// with several faults always reports the same one.
#include "codegen/exchange/validate/schedule_validation.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "codegen/exchange/hazards/memory_element.hpp"
#include "exchange/diagnostic/diagnostic.hpp"
#include "exchange/fabric/topology.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {
namespace {

using vexa_exchange::ExchangeError;
using vexa_exchange::Topology;
using Kind = ExchangeActivityKind;

std::unexpected<ExchangeLoweringError> failed(std::string text) {
  return std::unexpected(ExchangeLoweringError::invariant(std::move(text)));
}

std::uint32_t first_source_address(const ExchangeScheduleTransfer &transfer) {
  VEXA_INVARIANT(!transfer.source_addresses.empty(), "validated transfer has a source address");
  return transfer.source_addresses.front();
}

// Every per-tile array must hold exactly one entry per tile; the labels name
// the arrays in the order they are checked.
LoweringResult<void> check_per_tile_arrays(std::uint32_t phase_id, std::uint16_t tile_count,
                                           const PhysicalExchangePhase &phase) {
  const std::pair<std::size_t, std::string_view> arrays[] = {
      {phase.active.size(), "active"},
      {phase.programs.size(), "programs"},
      {phase.incoming_bases.size(), "incoming bases"},
      {phase.tile_horizons.size(), "tile horizons"},
      {phase.activities.size(), "activities"},
      {phase.repeat_patches.size(), "repeat patches"},
  };
  for (const auto &[length, label] : arrays)
    if (length != tile_count)
      return failed(fmt::format("phase {} has {} {} entries for {} tiles", phase_id, length, label,
                                tile_count));
  return {};
}

// Phase identity, array shapes, the absence of repeat patches and the phase
// horizon: everything that does not need a decoded program.
LoweringResult<void> check_phase_shape(std::uint16_t tile_count,
                                       const ExchangeScheduleProblem &problem,
                                       const PhysicalExchangePhase &phase) {
  if (phase.phase != problem.phase)
    return failed(
        fmt::format("phase id {} differs from snapshot phase {}", phase.phase, problem.phase));
  if (auto arrays = check_per_tile_arrays(problem.phase, tile_count, phase); !arrays)
    return arrays;
  if (std::ranges::any_of(phase.repeat_patches, [](const auto &list) { return !list.empty(); }))
    return failed(
        fmt::format("standalone phase {} unexpectedly contains repeat patches", problem.phase));
  const std::uint32_t longest =
      phase.tile_horizons.empty() ? 0 : std::ranges::max(phase.tile_horizons);
  if (longest != phase.horizon)
    return failed(fmt::format("phase {} horizon {} differs from maximum tile horizon {}",
                              problem.phase, phase.horizon, longest));
  return {};
}

// A busy interval of one activity, sorted by start for the sweeps below.
struct BusyInterval {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  const ExchangeActivity *activity = nullptr;
};

// Intervals sorted by start, with the largest end up to each position, so
// that the intervals overlapping a query are found by walking back from the
// first start past the query's end until no earlier interval reaches in.
class IntervalSweep {
public:
  void assign(std::vector<BusyInterval> &intervals) {
    std::ranges::sort(
        intervals, [](const BusyInterval &a, const BusyInterval &b) { return a.start < b.start; });
    reach_.resize(intervals.size());
    std::uint32_t reach = 0;
    for (std::size_t i = 0; i < intervals.size(); ++i)
      reach_[i] = reach = std::max(reach, intervals[i].end);
    intervals_ = intervals;
  }

  // Calls `visit` with every interval i where i.start < end and start < i.end;
  // stops and returns true as soon as `visit` does.
  template <typename Visit>
  bool any_overlapping(std::uint32_t start, std::uint32_t end, Visit &&visit) const {
    const auto after = std::ranges::partition_point(
        intervals_, [&](const BusyInterval &interval) { return interval.start < end; });
    for (auto i = static_cast<std::size_t>(after - intervals_.begin());
         i-- > 0 && reach_[i] > start;)
      if (intervals_[i].end > start && visit(intervals_[i]))
        return true;
    return false;
  }

private:
  std::span<const BusyInterval> intervals_;
  std::vector<std::uint32_t> reach_;
};

class ScheduleValidator {
public:
  ScheduleValidator(std::uint16_t tile_count, const ExchangeScheduleProblem &problem,
                    const PhysicalExchangePhase &phase)
      : tile_count_(tile_count), problem_(problem), phase_(phase) {}

  LoweringResult<void> run();

private:
  LoweringResult<void> prepare();
  void index_destinations();

  LoweringResult<void> check_tile(std::uint16_t tile);
  LoweringResult<void> check_program(std::uint16_t tile);
  LoweringResult<void> check_activity(std::uint16_t tile, const ExchangeActivity &activity);
  LoweringResult<void> count_receive(std::uint16_t tile, const ExchangeActivity &activity);
  LoweringResult<void> check_side_overlap(std::uint16_t tile, Kind kind);
  LoweringResult<void> check_memory_elements(std::uint16_t tile);
  LoweringResult<void> check_borrowed_sender(std::uint16_t tile);
  LoweringResult<void> check_counts() const;

  // The activities of `tile` whose kind is `wanted`, as intervals
  // [start, end), or [start, memory end) when `memory` is set.
  template <typename Wanted>
  std::vector<BusyInterval> &collect(std::uint16_t tile, Wanted wanted, bool memory) {
    scratch_.clear();
    for (const ExchangeActivity &activity : phase_.activities[tile])
      if (wanted(activity.kind))
        scratch_.push_back(
            {activity.start, memory ? activity.memory_end : activity.end, &activity});
    return scratch_;
  }

  std::uint16_t tile_count_;
  const ExchangeScheduleProblem &problem_;
  const PhysicalExchangePhase &phase_;

  // Per transfer: its paired partner on the Z410 map (`Paired64` only).
  std::vector<std::optional<std::uint16_t>> partners_;
  // Per tile: whether it is the paired partner of some transfer's source.
  std::vector<bool> partner_tiles_;
  // Per transfer: send and partner-busy activities seen.
  std::vector<std::uint64_t> sends_;
  std::vector<std::uint64_t> partner_busy_;
  // Per destination, numbered transfer by transfer from `first_destination_`
  // of its transfer: receive activities counted for it.
  std::vector<std::size_t> first_destination_;
  std::vector<std::uint64_t> receives_;
  // Per tile, the (transfer, destination position) pairs naming it, ordered
  // by transfer then position: `incoming_[incoming_start_[t] ..
  // incoming_start_[t + 1])`.
  std::vector<std::size_t> incoming_start_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> incoming_;

  // Scratch reused from tile to tile.
  std::vector<BusyInterval> scratch_;
  std::vector<BusyInterval> sends_scratch_;
  IntervalSweep sweep_;
};

LoweringResult<void> ScheduleValidator::run() {
  if (auto shape = check_phase_shape(tile_count_, problem_, phase_); !shape)
    return shape;
  if (auto prepared = prepare(); !prepared)
    return prepared;
  for (std::uint32_t tile = 0; tile < tile_count_; ++tile)
    if (auto checked = check_tile(static_cast<std::uint16_t>(tile)); !checked)
      return checked;
  return check_counts();
}

// Zeroed counters, the destination index and the partner set. The partner
// relation is the board's, looked up only when the phase has a paired
// transfer.
LoweringResult<void> ScheduleValidator::prepare() {
  const std::size_t transfers = problem_.transfers.size();
  sends_.assign(transfers, 0);
  partner_busy_.assign(transfers, 0);
  partners_.assign(transfers, std::nullopt);
  partner_tiles_.assign(tile_count_, false);
  index_destinations();

  std::optional<Topology> z410;
  for (std::size_t i = 0; i < transfers; ++i) {
    const ExchangeScheduleTransfer &transfer = problem_.transfers[i];
    if (transfer.width != ExchangeItemWidth::Paired64)
      continue;
    if (!z410)
      z410 = Topology::z410();
    auto partner = z410->paired_logical(transfer.source);
    if (!partner)
      return std::unexpected(partner.error());
    partners_[i] = *partner;
    if (*partner < tile_count_)
      partner_tiles_[*partner] = true;
  }
  return {};
}

void ScheduleValidator::index_destinations() {
  first_destination_.clear();
  incoming_start_.assign(std::size_t{tile_count_} + 1, 0);
  std::size_t destinations = 0;
  for (const ExchangeScheduleTransfer &transfer : problem_.transfers) {
    first_destination_.push_back(destinations);
    destinations += transfer.destinations.size();
    for (const auto &destination : transfer.destinations)
      if (destination.tile < tile_count_)
        ++incoming_start_[destination.tile + 1];
  }
  receives_.assign(destinations, 0);
  for (std::size_t t = 0; t < tile_count_; ++t)
    incoming_start_[t + 1] += incoming_start_[t];

  // Filling in transfer order keeps every tile's entries ordered by
  // transfer, then by destination position.
  incoming_.resize(incoming_start_.back());
  std::vector<std::size_t> cursor(incoming_start_.begin(), incoming_start_.end() - 1);
  for (std::size_t i = 0; i < problem_.transfers.size(); ++i) {
    const auto &list = problem_.transfers[i].destinations;
    for (std::size_t k = 0; k < list.size(); ++k)
      if (list[k].tile < tile_count_)
        incoming_[cursor[list[k].tile]++] = {static_cast<std::uint32_t>(i),
                                             static_cast<std::uint32_t>(k)};
  }
}

LoweringResult<void> ScheduleValidator::check_tile(std::uint16_t tile) {
  if (auto program = check_program(tile); !program)
    return program;
  const bool expected_active = !phase_.activities[tile].empty() || partner_tiles_[tile];
  const bool active = phase_.active[tile];
  if (active != expected_active || active != (phase_.tile_horizons[tile] != 0))
    return failed(
        fmt::format("phase {} tile {} has inconsistent active state", problem_.phase, tile));
  for (const ExchangeActivity &activity : phase_.activities[tile])
    if (auto checked = check_activity(tile, activity); !checked)
      return checked;
  if (auto sends = check_side_overlap(tile, Kind::Send); !sends)
    return sends;
  if (auto receives = check_side_overlap(tile, Kind::Receive); !receives)
    return receives;
  if (auto memory = check_memory_elements(tile); !memory)
    return memory;
  return check_borrowed_sender(tile);
}

// Decodes the tile's program as the hardware would read it. A word that is
// no instruction at all fails here, with the fabric model's own text, before
// its missing cycles could surface as a horizon difference.
LoweringResult<void> ScheduleValidator::check_program(std::uint16_t tile) {
  auto decoded =
      vexa_exchange::diagnostic::diagnose_plan_program(phase_.programs[tile], std::nullopt);
  if (!decoded)
    return std::unexpected(decoded.error());
  const bool unknown = std::ranges::any_of(decoded->instructions, [](const auto &instruction) {
    return std::holds_alternative<vexa_exchange::diagnostic::UnknownOperation>(
        instruction.operation);
  });
  if (unknown)
    return std::unexpected(ExchangeError::schedule("unknown encoded exchange instruction"));
  if (decoded->cycles != phase_.tile_horizons[tile])
    return failed(fmt::format("phase {} tile {} decoded horizon {} differs from {}", problem_.phase,
                              tile, decoded->cycles, phase_.tile_horizons[tile]));
  return {};
}

LoweringResult<void> ScheduleValidator::check_activity(std::uint16_t tile,
                                                       const ExchangeActivity &activity) {
  const std::uint32_t phase = problem_.phase;
  if (!(activity.start <= activity.end && activity.end <= activity.memory_end &&
        activity.memory_end <= phase_.tile_horizons[tile]))
    return failed(fmt::format("phase {} tile {} transfer {} has invalid cycle interval", phase,
                              tile, activity.transfer));
  if (activity.transfer >= problem_.transfers.size())
    return failed(fmt::format("phase {} tile {} references missing transfer {}", phase, tile,
                              activity.transfer));
  const ExchangeScheduleTransfer &transfer = problem_.transfers[activity.transfer];
  if (activity.words != transfer.words)
    return failed(fmt::format("phase {} tile {} transfer {} has wrong word count", phase, tile,
                              activity.transfer));

  switch (activity.kind) {
  case Kind::Send:
    if (tile != transfer.source || activity.address != first_source_address(transfer))
      return failed(fmt::format("phase {} transfer {} has a mismatched send activity", phase,
                                activity.transfer));
    ++sends_[activity.transfer];
    return {};
  case Kind::Receive:
    return count_receive(tile, activity);
  case Kind::PartnerBusy: {
    const std::optional<std::uint16_t> partner = partners_[activity.transfer];
    if (!partner || tile != *partner || activity.address != first_source_address(transfer))
      return failed(fmt::format("phase {} transfer {} has a mismatched partner-busy activity",
                                phase, activity.transfer));
    ++partner_busy_[activity.transfer];
    return {};
  }
  }
  return {};
}

// The receive counts for the transfer's first destination on this tile at
// the activity's address; a second receive of one destination is counted
// there too and shows up in the final per-destination check.
LoweringResult<void> ScheduleValidator::count_receive(std::uint16_t tile,
                                                      const ExchangeActivity &activity) {
  const std::span<const std::pair<std::uint32_t, std::uint32_t>> incoming(
      incoming_.begin() + static_cast<std::ptrdiff_t>(incoming_start_[tile]),
      incoming_.begin() + static_cast<std::ptrdiff_t>(incoming_start_[tile + 1]));
  const auto &destinations = problem_.transfers[activity.transfer].destinations;
  auto entry = std::ranges::lower_bound(incoming, activity.transfer, {},
                                        [](const auto &pair) { return pair.first; });
  for (; entry != incoming.end() && entry->first == activity.transfer; ++entry)
    if (destinations[entry->second].address == activity.address) {
      ++receives_[first_destination_[activity.transfer] + entry->second];
      return {};
    }
  return failed(fmt::format("phase {} transfer {} has an unexpected receive activity on tile {}",
                            problem_.phase, activity.transfer, tile));
}

// One side of a tile carries one transfer at a time: sorted by (start, end),
// each interval starts no earlier than the previous one ends.
LoweringResult<void> ScheduleValidator::check_side_overlap(std::uint16_t tile, Kind kind) {
  std::vector<BusyInterval> &intervals = collect(
      tile, [kind](Kind k) { return k == kind; }, false);
  std::ranges::sort(intervals, [](const BusyInterval &a, const BusyInterval &b) {
    return std::pair(a.start, a.end) < std::pair(b.start, b.end);
  });
  for (std::size_t i = 1; i < intervals.size(); ++i)
    if (intervals[i].start < intervals[i - 1].end)
      return failed(fmt::format("phase {} tile {} has overlapping {} bus intervals", problem_.phase,
                                tile, to_string(kind)));
  return {};
}

// A send and a receive of one tile that are busy at the same time may not
// touch one memory element. Every source address of the send counts: a
// repeated transfer reads each iteration's span while it sends.
LoweringResult<void> ScheduleValidator::check_memory_elements(std::uint16_t tile) {
  sends_scratch_ = collect(
      tile, [](Kind k) { return k == Kind::Send; }, true);
  if (sends_scratch_.empty())
    return {};
  sweep_.assign(collect(
      tile, [](Kind k) { return k == Kind::Receive; }, true));
  for (const BusyInterval &send : sends_scratch_) {
    const ExchangeActivity &s = *send.activity;
    const auto &sources = problem_.transfers[s.transfer].source_addresses;
    const bool shared = sweep_.any_overlapping(send.start, send.end, [&](const BusyInterval &r) {
      return std::ranges::any_of(sources, [&](std::uint32_t source) {
        return hazards::spans_share_effective_memory_element(source, s.words, r.activity->address,
                                                             r.activity->words);
      });
    });
    if (shared)
      return failed(fmt::format("phase {} tile {} overlaps send/receive access to one SRAM element",
                                problem_.phase, tile));
  }
  return {};
}

// While a tile's sender is borrowed by its partner's paired transfer, the
// tile may send nothing of its own and lend itself to no other transfer.
LoweringResult<void> ScheduleValidator::check_borrowed_sender(std::uint16_t tile) {
  const auto &activities = phase_.activities[tile];
  if (std::ranges::none_of(activities, [](const auto &a) { return a.kind == Kind::PartnerBusy; }))
    return {};
  sweep_.assign(collect(
      tile, [](Kind k) { return k != Kind::Receive; }, false));
  for (const ExchangeActivity &p : activities) {
    if (p.kind != Kind::PartnerBusy)
      continue;
    const bool overlapped = sweep_.any_overlapping(p.start, p.end, [&](const BusyInterval &other) {
      return other.activity->transfer != p.transfer;
    });
    if (overlapped)
      return failed(fmt::format("phase {} tile {} overlaps borrowed and local transmit intervals",
                                problem_.phase, tile));
  }
  return {};
}

// Sends, partner loans and receives, counted over every tile, against what
// each transfer needs.
LoweringResult<void> ScheduleValidator::check_counts() const {
  const std::uint32_t phase = problem_.phase;
  const std::size_t transfers = problem_.transfers.size();
  for (std::size_t i = 0; i < transfers; ++i)
    if (sends_[i] != 1)
      return failed(
          fmt::format("phase {} transfer {} has {} send activities", phase, i, sends_[i]));
  for (std::size_t i = 0; i < transfers; ++i) {
    const std::uint64_t expected =
        problem_.transfers[i].width == ExchangeItemWidth::Paired64 ? 1 : 0;
    if (partner_busy_[i] != expected)
      return failed(fmt::format("phase {} transfer {} has {} partner-busy activities, expected {}",
                                phase, i, partner_busy_[i], expected));
  }
  for (std::size_t i = 0; i < transfers; ++i) {
    const auto counts = std::span(receives_).subspan(first_destination_[i],
                                                     problem_.transfers[i].destinations.size());
    if (std::ranges::any_of(counts, [](std::uint64_t count) { return count != 1; }))
      return failed(fmt::format(
          "phase {} transfer {} does not have exactly one activity per destination", phase, i));
  }
  return {};
}

} // namespace

LoweringResult<void> validate_exchange_schedule(std::uint16_t tile_count,
                                                const ExchangeScheduleProblem &problem,
                                                const PhysicalExchangePhase &phase) {
  return ScheduleValidator(tile_count, problem, phase).run();
}

} // namespace vexa_codegen::exchange
