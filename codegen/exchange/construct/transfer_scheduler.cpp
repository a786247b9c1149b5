// The greedy queue: pressure resources, ready groups, lazy refresh of the top
// entry with the stale-run rebuild, and the bookkeeping after each placement.
#include "codegen/exchange/construct/transfer_scheduler.hpp"

#include <algorithm>
#include <bit>
#include <tuple>

#include "codegen/exchange/problem/endpoint_key.hpp"
#include "runtime/checked.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {
namespace {

bool is_directional(GreedyPriority priority) {
  return priority == GreedyPriority::Directional ||
         priority == GreedyPriority::RemainingDirectional;
}

bool pressure_follows_placements(GreedyPriority priority,
                                 std::span<const PendingTransfer> transfers) {
  switch (priority) {
  case GreedyPriority::Combined:
    // Counters follow placements only in phases with a multicast.
    return std::ranges::any_of(transfers,
                               [](const PendingTransfer &t) { return t.destinations.size() >= 2; });
  case GreedyPriority::Directional:
    return false;
  case GreedyPriority::RemainingCombined:
  case GreedyPriority::RemainingDirectional:
    return true;
  }
  return false;
}

// Every transfer's fixed entry fields: receivers, items and source.
std::vector<ReadyTransfer> shapes_of(std::span<const PendingTransfer> transfers) {
  std::vector<ReadyTransfer> shapes;
  shapes.reserve(transfers.size());
  for (std::uint32_t t = 0; t < transfers.size(); ++t) {
    const PendingTransfer &pending = transfers[t];
    const auto receivers = vexa_runtime::checked_cast<std::uint16_t>(pending.destinations.size());
    VEXA_INVARIANT(receivers.has_value(), "receivers fit tile count");
    shapes.push_back(ReadyTransfer{.transfer = t,
                                   .items = pending.items(),
                                   .receivers = *receivers,
                                   .source = pending.source});
  }
  return shapes;
}

} // namespace

TransferScheduler::TransferScheduler(const SchedulingProblem &problem, GreedyPriority priority)
    : transfers_(problem.transfers), dependencies_(problem), ready_(shapes_of(problem.transfers)),
      group_of_(problem.transfers.size()),
      keeps_pressure_current_(pressure_follows_placements(priority, problem.transfers)),
      directional_(is_directional(priority)) {
  // One side per role: a tile met twice by one transfer counts twice.
  side_begin_.reserve(transfers_.size() + 1);
  for (const PendingTransfer &transfer : transfers_) {
    side_begin_.push_back(sides_.size());
    sides_.push_back(2u * transfer.source);
    if (transfer.partner)
      sides_.push_back(2u * *transfer.partner);
    for (const ExchangeScheduleDestination &destination : transfer.destinations)
      sides_.push_back(2u * destination.tile + 1);
  }
  side_begin_.push_back(sides_.size());

  const std::size_t side_count = 2 * std::size_t{problem.tile_count};
  incident_begin_.assign(side_count + 1, 0);
  for (const std::uint32_t side : sides_)
    ++incident_begin_[side + 1];
  for (std::size_t side = 0; side < side_count; ++side)
    incident_begin_[side + 1] += incident_begin_[side];
  incident_end_.assign(incident_begin_.begin() + 1, incident_begin_.end());
  incident_.resize(sides_.size());
  std::vector<std::size_t> fill(incident_begin_.begin(), incident_begin_.end() - 1);
  for (std::uint32_t t = 0; t < transfers_.size(); ++t)
    for (const std::uint32_t side : sides_of(t))
      incident_[fill[side]++] = t;
  side_epoch_.assign(side_count, 0);
  side_clock_.assign(side_count, 0);
  side_back_clock_.assign(side_count, 0);
  seen_frontier_.assign(side_count, 0);
  key_inputs_.resize(transfers_.size());
  for (std::uint32_t t = 0; t < transfers_.size(); ++t) {
    const auto sides = sides_of(t);
    KeyInputs &inputs = key_inputs_[t];
    inputs.side_count = static_cast<std::uint32_t>(sides.size());
    std::copy_n(sides.begin(), std::min(sides.size(), inputs.first_sides.size()),
                inputs.first_sides.begin());
  }

  if (directional_) {
    pressure_.assign(2 * std::size_t{problem.tile_count}, 0);
    for (std::uint32_t t = 0; t < transfers_.size(); ++t)
      for (const std::uint32_t side : sides_of(t))
        pressure_[resource_of(side)] += transfers_[t].items();
  } else {
    pressure_ = problem.tile_work;
  }

  // Counters only fall, so no entry's pressure ever exceeds the largest
  // one now.
  std::uint64_t pressure_bound = 0;
  for (std::uint32_t t = 0; t < transfers_.size(); ++t)
    pressure_bound = std::max(pressure_bound, current_pressure(t));
  ready_.bound_pressures(pressure_bound);

  std::vector<ReadyTransfer> initial;
  for (std::uint32_t t = 0; t < transfers_.size(); ++t)
    if (!dependencies_.waits(t))
      initial.push_back(entry_for(t));
  group_initial_entries(std::move(initial));
}

inline std::span<const std::uint32_t> TransferScheduler::sides_of(std::uint32_t transfer) const {
  return std::span(sides_).subspan(side_begin_[transfer],
                                   side_begin_[transfer + 1] - side_begin_[transfer]);
}

template <typename Visit>
inline void TransferScheduler::for_each_side(std::uint32_t transfer, Visit visit) const {
  const KeyInputs &inputs = key_inputs_[transfer];
  visit(inputs.first_sides[0]);
  if (inputs.side_count < 2)
    return;
  visit(inputs.first_sides[1]);
  if (inputs.side_count > 2)
    for (const std::uint32_t side : sides_of(transfer).subspan(2))
      visit(side);
}

std::uint64_t TransferScheduler::current_pressure(std::uint32_t transfer) const {
  std::uint64_t sum = 0;
  for_each_side(transfer, [&](std::uint32_t side) {
    sum = vexa_runtime::saturating_add(sum, pressure_[resource_of(side)]);
  });
  return sum;
}

ReadyTransfer TransferScheduler::entry_for(std::uint32_t transfer) const {
  const PendingTransfer &pending = transfers_[transfer];
  return ReadyTransfer{.pressure = current_pressure(transfer),
                       .transfer = transfer,
                       .earliest = dependencies_.ready_cycle(transfer),
                       .items = pending.items(),
                       .receivers = static_cast<std::uint16_t>(pending.destinations.size()),
                       .source = pending.source};
}

void TransferScheduler::push_ready(std::uint32_t transfer) {
  key_inputs_[transfer].ready_cycle = dependencies_.ready_cycle(transfer);
  ready_.push(entry_for(transfer));
  changed_entries_.push_back(transfer);
}

void TransferScheduler::mark_side(std::uint32_t side) {
  side_clock_[side] = scheduled_;
  if (side_epoch_[side] == epoch_)
    return;
  side_epoch_[side] = epoch_;
  changed_sides_.push_back(side);
}

void TransferScheduler::group_initial_entries(std::vector<ReadyTransfer> entries) {
  // Sorted by endpoints (then index), the members of a group sit side by
  // side; groups are numbered in that order, which decides nothing.
  std::ranges::sort(entries, [&](const ReadyTransfer &a, const ReadyTransfer &b) {
    const auto order = listed_endpoint_order(transfers_[a.transfer], transfers_[b.transfer]);
    return order != 0 ? order < 0 : a.transfer < b.transfer;
  });
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == 0 || listed_endpoint_order(transfers_[entries[i - 1].transfer],
                                        transfers_[entries[i].transfer]) != 0)
      groups_.emplace_back();
    group_of_[entries[i].transfer] = static_cast<std::uint32_t>(groups_.size() - 1);
    groups_.back().add(entries[i]);
  }
  for (ReadyGroup &group : groups_) {
    group.seal();
    ready_.push(group.top());
  }
}

// These three are inlined into the queue's loops, which call them millions
// of times.
inline std::uint32_t TransferScheduler::frontier_of(std::uint32_t side,
                                                    const MaterializedSchedule &schedule) const {
  const TileFrontier &tile = schedule.tile_frontier[side >> 1];
  return (side & 1) != 0 ? tile.receive_free : tile.send_free;
}

[[gnu::always_inline]] inline std::uint32_t
TransferScheduler::fresh_start(std::uint32_t transfer, const MaterializedSchedule &schedule) const {
  std::uint32_t earliest = key_inputs_[transfer].ready_cycle;
  for_each_side(transfer, [&](std::uint32_t side) {
    earliest = std::max(earliest, frontier_of(side, schedule));
  });
  return earliest;
}

[[gnu::always_inline]] inline ReadyHeap::Key
TransferScheduler::fresh_key(std::uint32_t transfer, const ReadyHeap::Key &stored,
                             const MaterializedSchedule &schedule) const {
  return {.earliest = fresh_start(transfer, schedule),
          .pressure = keeps_pressure_current_ ? current_pressure(transfer) : stored.pressure};
}

ReadyTransfer TransferScheduler::refresh(const ReadyTransfer &entry,
                                         const MaterializedSchedule &schedule) const {
  const ReadyHeap::Key key = fresh_key(entry.transfer, {entry.earliest, entry.pressure}, schedule);
  ReadyTransfer refreshed = entry;
  refreshed.earliest = key.earliest;
  refreshed.pressure = key.pressure;
  return refreshed;
}

void TransferScheduler::refresh_held(std::uint32_t transfer, const MaterializedSchedule &schedule) {
  if (!ready_.contains(transfer))
    return;
  const ReadyHeap::Key stored = ready_.key_of(transfer);
  const ReadyHeap::Key fresh = fresh_key(transfer, stored, schedule);
  note_computed(transfer, fresh.earliest);
  if (fresh != stored)
    ready_.rekey(transfer, fresh);
}

void TransferScheduler::refresh_side(std::uint32_t side, const MaterializedSchedule &schedule) {
  // A placed transfer never returns, so it leaves the side's list here for
  // good and later refreshes no longer look at it. A key refreshed since the
  // side last changed already reflects it; the transfer's other sides are
  // looked at through their own lists.
  const std::uint32_t frontier = frontier_of(side, schedule);
  std::size_t end = incident_end_[side];
  for (std::size_t i = incident_begin_[side]; i < end;) {
    const std::uint32_t transfer = incident_[i];
    const KeyInputs &inputs = key_inputs_[transfer];
    if (inputs.placed) {
      incident_[i] = incident_[--end];
      continue;
    }
    if (!reflects_side(inputs, side, frontier))
      refresh_held(transfer, schedule);
    ++i;
  }
  incident_end_[side] = end;
}

std::size_t TransferScheduler::changed_key_candidates() const {
  std::size_t candidates = changed_entries_.size();
  for (const std::uint32_t side : changed_sides_)
    candidates += incident_end_[side] - incident_begin_[side];
  return candidates;
}

void TransferScheduler::refresh_all(const MaterializedSchedule &schedule) {
  // Looking up the changed entries one by one pays off only while there are
  // not many times more candidates (most of them not held) than entries
  // held; past that, refreshing everything in place and rebuilding the heap
  // is cheaper and leaves the same keys.
  if (everything_changed_ || changed_key_candidates() >= whole_refresh_ratio * ready_.size()) {
    // Unless pressures follow placements, only the starts can change.
    if (keeps_pressure_current_)
      ready_.rekey_all([&](std::uint32_t transfer, const ReadyHeap::Key &stored) {
        const ReadyHeap::Key fresh = fresh_key(transfer, stored, schedule);
        note_computed(transfer, fresh.earliest);
        return fresh;
      });
    else
      ready_.restart_all([&](std::uint32_t transfer, std::uint32_t) {
        const std::uint32_t start = fresh_start(transfer, schedule);
        note_computed(transfer, start);
        return start;
      });
    everything_changed_ = false;
  } else {
    // Every other entry already holds the key a refresh would give it.
    for (const std::uint32_t side : changed_sides_)
      refresh_side(side, schedule);
    for (const std::uint32_t transfer : changed_entries_)
      refresh_held(transfer, schedule);
  }
  changed_sides_.clear();
  changed_entries_.clear();
  ++epoch_;
  ++full_rebuilds_;
}

void TransferScheduler::note_computed(std::uint32_t transfer, std::uint32_t earliest) {
  KeyInputs &inputs = key_inputs_[transfer];
  inputs.computed_at = scheduled_;
  inputs.computed_earliest = earliest;
}

bool TransferScheduler::reflects_side(const KeyInputs &inputs, std::uint32_t side,
                                      std::uint32_t frontier) const {
  if (inputs.computed_at >= side_clock_[side])
    return true;
  // Since the key was computed the side's frontier only moved forward, and
  // not past the key's start: the start, a maximum over the frontiers, is
  // what it was. Pressures are not looked at, so not while they move.
  return !keeps_pressure_current_ && side_back_clock_[side] <= inputs.computed_at &&
         frontier <= inputs.computed_earliest;
}

void TransferScheduler::note_frontier_moves(const MaterializedSchedule &schedule) {
  for (const std::uint32_t side : moved_sides_) {
    const std::uint32_t frontier = frontier_of(side, schedule);
    if (frontier < seen_frontier_[side])
      side_back_clock_[side] = scheduled_;
    seen_frontier_[side] = frontier;
  }
  moved_sides_.clear();
}

std::optional<std::uint32_t> TransferScheduler::select(const MaterializedSchedule &schedule) {
  note_frontier_moves(schedule);
  if (ready_.empty())
    return std::nullopt;
  std::uint64_t stale = 0;
  for (;;) {
    // The pressure is re-read only while placements move it.
    const std::uint32_t top = ready_.top_transfer();
    const std::uint32_t start = fresh_start(top, schedule);
    const std::uint64_t pressure = keeps_pressure_current_ ? current_pressure(top) : 0;
    const bool pressure_moved = keeps_pressure_current_ && pressure != ready_.top_key().pressure;
    if (start == ready_.top_earliest() && !pressure_moved) {
      remove_selected(top, start);
      return top;
    }
    ++stale;
    ++stale_tops_;
    // A long run of stale tops costs as much as one rebuild: refresh every
    // entry at once. The run is not reset, so the bound holds per selection.
    const std::uint64_t n = ready_.size();
    if (n >= rebuild_minimum && 4 * stale * (std::bit_width(n) - 1) >= n) {
      refresh_all(schedule);
      VEXA_INVARIANT(fresh_key(ready_.top_transfer(), ready_.top_key(), schedule) ==
                         ready_.top_key(),
                     "rebuilt head is current");
    } else {
      note_computed(top, start);
      if (pressure_moved)
        ready_.rekey_top({start, pressure});
      else
        ready_.restart_top(start);
    }
  }
}

void TransferScheduler::remove_selected(std::uint32_t selected, std::uint32_t earliest) {
  const auto group = group_of_[selected];
  if (group) {
    ReadyGroup &members = groups_[*group];
    VEXA_INVARIANT(!members.empty() && members.top().transfer == selected, "nonempty ready group");
    members.pop();
    if (!members.empty()) {
      // The next member inherits the selected entry's start as a placeholder;
      // it is refreshed when it next reaches the top.
      ReadyTransfer promoted = members.top();
      promoted.earliest = earliest;
      ready_.replace_top(promoted);
      changed_entries_.push_back(promoted.transfer);
      return;
    }
  }
  ready_.pop();
}

void TransferScheduler::placed(std::uint32_t transfer, std::uint32_t finish) {
  ++scheduled_;
  key_inputs_[transfer].placed = true;
  // The placement assigned the frontier of each of its sides; a pressure
  // counter of one tile is shared by both of the tile's sides.
  for (const std::uint32_t side : sides_of(transfer)) {
    moved_sides_.push_back(side);
    mark_side(side);
    if (keeps_pressure_current_ && !directional_)
      mark_side(side ^ 1);
  }
  if (keeps_pressure_current_) {
    const std::uint32_t items = transfers_[transfer].items();
    for (const std::uint32_t side : sides_of(transfer)) {
      std::uint64_t &counter = pressure_[resource_of(side)];
      counter -= std::min<std::uint64_t>(counter, items);
    }
  }
  dependencies_.place(transfer, finish, [&](std::uint32_t successor) { push_ready(successor); });
}

} // namespace vexa_codegen::exchange
