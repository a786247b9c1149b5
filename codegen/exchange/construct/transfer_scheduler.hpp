// The greedy list scheduler's queue. It tracks which transfers are ready (all
// predecessors placed) and from which cycle, keeps the pressure counters of
// the chosen priority, and picks the next transfer to place: the ready entry
// that can start earliest, ties broken by endpoint pressure.
//
// Keys are refreshed lazily: only the top entry is re-evaluated against the
// schedule's tile frontiers before it is taken, and a run of stale tops long
// enough to cost as much as a heap rebuild triggers a refresh of every entry.
// That refresh only recomputes the entries whose key can have changed since
// the previous one — those pushed or promoted since, and those touching a
// tile side whose frontier or pressure a placement changed — which leaves
// every entry with exactly the key a refresh of all of them would give; when
// those candidates outnumber the entries held, it refreshes them all.
// Transfers ready at the start with identical endpoints wait in ready groups,
// only the best of each group sitting in the head heap.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codegen/exchange/construct/greedy_priority.hpp"
#include "codegen/exchange/construct/ready_group.hpp"
#include "codegen/exchange/construct/ready_heap.hpp"
#include "codegen/exchange/problem/ready_list.hpp"
#include "codegen/exchange/problem/scheduling_problem.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"

namespace vexa_codegen::exchange {

class TransferScheduler {
public:
  // Heads smaller than this are never rebuilt: sifting is cheap enough.
  static constexpr std::size_t rebuild_minimum = 128;
  // A refresh of every entry looks at each held entry once; one of only the
  // changed keys scans every transfer touching a changed side, which costs
  // far less per transfer. This many candidates per held entry make the
  // whole refresh the cheaper one.
  static constexpr std::size_t whole_refresh_ratio = 8;

  // The pressure counters of `priority` and, grouped, every transfer without
  // predecessors.
  TransferScheduler(const SchedulingProblem &problem, GreedyPriority priority);

  // The next transfer to place, taken out of the queue; nothing once every
  // ready transfer is placed.
  std::optional<std::uint32_t> select(const MaterializedSchedule &schedule);

  // Records that `transfer` was placed and finishes at `finish`: lowers the
  // pressure counters when they are kept up to date and readies successors.
  void placed(std::uint32_t transfer, std::uint32_t finish);

  // Builds `transfer`'s entry from its ready cycle and the current pressure
  // and pushes it into the head heap.
  void push_ready(std::uint32_t transfer);

  // `transfer`'s entry as `push_ready` builds it.
  ReadyTransfer entry_for(std::uint32_t transfer) const;

  // `entry` with its earliest start re-read from the schedule's frontiers,
  // and its pressure recomputed when the counters are kept up to date.
  ReadyTransfer refresh(const ReadyTransfer &entry, const MaterializedSchedule &schedule) const;

  std::span<const std::uint64_t> pressure() const { return pressure_; }
  // Whether placements lower the pressure counters.
  bool keeps_pressure_current() const { return keeps_pressure_current_; }
  bool directional() const { return directional_; }
  std::uint32_t scheduled() const { return scheduled_; }
  std::uint32_t ready_cycle(std::uint32_t transfer) const {
    return dependencies_.ready_cycle(transfer);
  }
  // How often the head heap was rebuilt from refreshed keys, and how many
  // stale top entries were refreshed one at a time.
  std::uint64_t full_rebuilds() const { return full_rebuilds_; }
  std::uint64_t stale_tops() const { return stale_tops_; }

private:
  // What refreshing a held transfer's key reads and notes, on one half of a
  // cache line: its ready cycle (set when it is pushed; 0 for a transfer
  // ready at the start), its side count and first two sides, when its key
  // was last computed from the frontiers, in placements, with the start it
  // got then, and whether it is placed. A pushed entry or a placeholder is
  // not computed and is refreshed as a changed entry.
  struct alignas(32) KeyInputs {
    std::uint32_t ready_cycle = 0;
    std::uint32_t side_count = 0;
    std::array<std::uint32_t, 2> first_sides{};
    std::uint32_t computed_at = 0;
    std::uint32_t computed_earliest = 0;
    // Set once the transfer is placed, beside what a side's walk reads.
    bool placed = false;
  };

  std::uint64_t current_pressure(std::uint32_t transfer) const;
  // The transfer's endpoint sides, one per role: 2 * tile for the source and
  // the partner (their sending sides), 2 * tile + 1 for each destination.
  std::span<const std::uint32_t> sides_of(std::uint32_t transfer) const;
  // Calls `visit(side)` for each of the transfer's sides, in `sides_of`
  // order, the first two read from its key inputs.
  template <typename Visit> void for_each_side(std::uint32_t transfer, Visit visit) const;
  std::uint32_t resource_of(std::uint32_t side) const { return directional_ ? side : side >> 1; }
  void group_initial_entries(std::vector<ReadyTransfer> entries);
  // `transfer`'s key as a refresh makes it from `stored`: the start re-read
  // from the frontiers, the pressure recomputed when the counters are kept
  // up to date.
  ReadyHeap::Key fresh_key(std::uint32_t transfer, const ReadyHeap::Key &stored,
                           const MaterializedSchedule &schedule) const;
  // The start part of it alone.
  std::uint32_t fresh_start(std::uint32_t transfer, const MaterializedSchedule &schedule) const;
  void refresh_all(const MaterializedSchedule &schedule);
  std::uint32_t frontier_of(std::uint32_t side, const MaterializedSchedule &schedule) const;
  void note_frontier_moves(const MaterializedSchedule &schedule);
  void note_computed(std::uint32_t transfer, std::uint32_t earliest);
  // Whether a key computed as `computed` still holds as far as `side`,
  // whose frontier is now `frontier`, is concerned.
  bool reflects_side(const KeyInputs &inputs, std::uint32_t side, std::uint32_t frontier) const;
  // How many entries a refresh of only the changed keys would look at.
  std::size_t changed_key_candidates() const;
  void refresh_held(std::uint32_t transfer, const MaterializedSchedule &schedule);
  // Refreshes the held entries touching `side`.
  void refresh_side(std::uint32_t side, const MaterializedSchedule &schedule);
  // Notes that the keys of entries touching `side` may have changed.
  void mark_side(std::uint32_t side);
  // Takes the selected top entry, which starts at `earliest`, out of the
  // head heap and, for a group member, promotes the group's next member in
  // its place.
  void remove_selected(std::uint32_t selected, std::uint32_t earliest);

  std::span<const PendingTransfer> transfers_;
  std::vector<std::uint64_t> pressure_;
  // Every transfer's endpoint sides, flattened so that refreshing a key
  // reads one short run of integers: sides_[side_begin_[t] .. side_begin_[t + 1]).
  std::vector<std::uint32_t> sides_;
  std::vector<std::size_t> side_begin_;
  // Per side, the transfers touching it that are not yet placed:
  // incident_[incident_begin_[s] .. incident_end_[s]), in no fixed order.
  std::vector<std::uint32_t> incident_;
  std::vector<std::size_t> incident_begin_;
  std::vector<std::size_t> incident_end_;
  // What changed since the last refresh of every entry: sides (each listed
  // once per epoch) and entries pushed or promoted with unrefreshed keys.
  // Before the first such refresh every entry counts as changed.
  std::vector<std::uint32_t> changed_sides_;
  std::vector<std::uint64_t> side_epoch_;
  std::vector<std::uint32_t> changed_entries_;
  std::uint64_t epoch_ = 1;
  // Clocks count placements. Per side: when it last changed, when its
  // frontier last moved back, and the frontier seen after the last
  // placement that changed it.
  std::vector<std::uint32_t> side_clock_;
  std::vector<std::uint32_t> side_back_clock_;
  std::vector<std::uint32_t> seen_frontier_;
  std::vector<KeyInputs> key_inputs_;
  // The sides changed by the last placement, looked at by the next
  // selection for frontiers that moved back.
  std::vector<std::uint32_t> moved_sides_;
  bool everything_changed_ = true;
  ReadyList dependencies_;
  ReadyHeap ready_;
  std::vector<ReadyGroup> groups_;
  std::vector<std::optional<std::uint32_t>> group_of_;
  std::uint32_t scheduled_ = 0;
  std::uint64_t full_rebuilds_ = 0;
  std::uint64_t stale_tops_ = 0;
  bool keeps_pressure_current_ = false;
  bool directional_ = false;
};

} // namespace vexa_codegen::exchange
