// The exact list scheduler keeps every ready transfer in an ordered set by its
// last known key. A key only grows as transfers are placed (tiles and memory
// elements only fill up), so a stored key is a lower bound, and only the
// transfers near the front need asking again. A query reads nothing but the
// builder schedules and memory histories of the transfer's own tiles, so a
// stored key stays exact until a placement touches one of those tiles; each
// tile remembers the placement that last changed it.
//
// The transfers that may compete for a placement are kept apart, ordered by
// their rank from stored figures (remaining work on the busiest resource,
// stored key, then the tie-break's fixed standing). Remaining work only
// falls and keys only grow, so a stored rank is an upper bound of the current
// one, and a selection visits only the transfers at the top of that order,
// not every transfer within the window: the cost of a step does not grow with
// the ready set.
#include "codegen/exchange/construct/exact_list_order.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "codegen/exchange/hazards/memory_element.hpp"
#include "codegen/exchange/problem/ready_list.hpp"
#include "codegen/exchange/schedule/memory_safe_offset.hpp"
#include "exchange/builder/placement_rules.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange::order {
namespace {

using hazards::ExchangeMemoryElement;

// The work left on every resource a transfer occupies: the send side of its
// source and partner, the receive side of each destination, and each
// (tile, memory element) its reads or writes touch. A transfer counts once per
// resource.
class RemainingWork {
public:
  RemainingWork(std::span<const PendingTransfer> transfers, std::uint16_t tile_count)
      : resources_(transfers.size()), work_(2 * std::size_t{tile_count}, 0) {
    std::map<std::pair<std::uint16_t, ExchangeMemoryElement>, std::uint32_t> elements;
    const auto element = [&](std::uint16_t tile, ExchangeMemoryElement e) {
      const auto [at, added] =
          elements.try_emplace({tile, e}, static_cast<std::uint32_t>(work_.size()));
      if (added)
        work_.push_back(0);
      return at->second;
    };
    for (std::size_t t = 0; t < transfers.size(); ++t) {
      const PendingTransfer &transfer = transfers[t];
      std::vector<std::uint32_t> &ids = resources_[t];
      ids.push_back(transfer.source);
      if (transfer.partner)
        ids.push_back(*transfer.partner);
      for (const ExchangeMemoryElement e : transfer.source_elements)
        ids.push_back(element(transfer.source, e));
      for (const ExchangeScheduleDestination &destination : transfer.destinations) {
        ids.push_back(tile_count + std::uint32_t{destination.tile});
        for (const ExchangeMemoryElement e :
             hazards::span_memory_elements(destination.address, transfer.words))
          ids.push_back(element(destination.tile, e));
      }
      std::ranges::sort(ids);
      const auto [first, last] = std::ranges::unique(ids);
      ids.erase(first, last);
      for (const std::uint32_t id : ids)
        work_[id] += transfer.items();
    }
  }

  // The most work left on any of the transfer's resources.
  std::uint64_t busiest(std::uint32_t transfer) const {
    std::uint64_t most = 0;
    for (const std::uint32_t id : resources_[transfer])
      most = std::max(most, work_[id]);
    return most;
  }

  void place(std::uint32_t transfer, std::uint32_t items) {
    for (const std::uint32_t id : resources_[transfer])
      work_[id] -= items;
  }

private:
  std::vector<std::vector<std::uint32_t>> resources_;
  std::vector<std::uint64_t> work_;
};

class ExactListScheduler {
public:
  ExactListScheduler(const PhaseContext &phase, std::span<const TransferProfile> profiles,
                     ExactListOptions options, IncrementalValidation validation)
      : phase_(phase), problem_(phase.problem), profiles_(profiles), options_(options),
        validation_(validation),
        schedule_(MaterializedSchedule::create(problem_.tile_count, problem_.transfers)),
        state_(problem_.tile_count), work_(problem_.transfers, problem_.tile_count),
        dependencies_(problem_),
        standings_(tie_standings(problem_.transfers, problem_.tile_count, options.tie_break)),
        entries_(problem_.transfers.size()), tile_changed_(problem_.tile_count, 0) {
    VEXA_INVARIANT(profiles.size() == problem_.transfers.size(), "one profile per transfer");
    for (std::uint32_t t = 0; t < entries_.size(); ++t)
      if (!dependencies_.waits(t))
        make_ready(t);
  }

  LoweringResult<MaterializedSchedule> run() && {
    while (!ready_.empty()) {
      const auto chosen = select();
      if (!chosen)
        return std::unexpected(chosen.error());
      if (auto placed = place(*chosen); !placed)
        return std::unexpected(placed.error());
    }
    schedule_.horizon = schedule_.builder.event_cycles();
    return std::move(schedule_);
  }

private:
  struct Entry {
    std::uint32_t offset = 0;           // a lower bound of the offset a query would answer
    std::uint64_t key = 0;              // the last known key, a lower bound of the current one
    std::optional<std::uint32_t> asked; // placements made when the key was last asked
    bool admitted = false;              // among the transfers that may compete
    std::uint64_t busiest = 0;          // remaining work when last ranked, an upper bound
  };
  using Rank = std::tuple<std::uint64_t, std::uint64_t, TieStanding>;
  using Ranked = std::pair<Rank, std::uint32_t>;

  // Higher ranks win: more remaining work, then a smaller key, then the
  // higher standing under the tie-break.
  Rank rank(std::uint32_t t) const {
    return Rank(entries_[t].busiest, ~entries_[t].key, standings_[t]);
  }

  // Takes the transfer out of the ordered sets, before its key or rank moves.
  void forget(std::uint32_t t) {
    ready_.erase({entries_[t].key, t});
    if (entries_[t].admitted)
      admitted_.erase({rank(t), t});
    else
      outside_.erase({entries_[t].key, t});
  }

  void remember(std::uint32_t t) {
    ready_.emplace(entries_[t].key, t);
    if (entries_[t].admitted)
      admitted_.emplace(rank(t), t);
    else
      outside_.emplace(entries_[t].key, t);
  }

  void move_to(std::uint32_t t, std::uint32_t offset) {
    forget(t);
    entries_[t].offset = offset;
    entries_[t].key = std::uint64_t{offset} + key_offset(t);
    remember(t);
  }

  std::uint32_t key_offset(std::uint32_t t) const {
    return options_.key == ExactKey::Start ? profiles_[t].head() : profiles_[t].relative_horizon();
  }

  // Until it is asked, a transfer's key is bounded by its ready cycle.
  void make_ready(std::uint32_t t) {
    entries_[t].key = std::uint64_t{dependencies_.ready_cycle(t)} + key_offset(t);
    remember(t);
  }

  bool current(std::uint32_t t) const {
    const Entry &entry = entries_[t];
    return entry.asked && std::ranges::all_of(profiles_[t].tiles, [&](std::uint16_t tile) {
             return tile_changed_[tile] <= *entry.asked;
           });
  }

  // Asks where the transfer would go now and moves it to its new key.
  LoweringResult<void> refresh(std::uint32_t t) {
    const TransferProfile &profile = profiles_[t];
    // Offsets only grow, so the search starts from the last bound rather
    // than from the ready cycle: on a busy receiver the builder walks its
    // window forward cycle by cycle, and the walk is not paid twice.
    const std::uint32_t from = std::max(dependencies_.ready_cycle(t), entries_[t].offset);
    const auto offset =
        hazards::probe_memory_safe_transfer_offset(schedule_.builder, schedule_.tile_memory,
                                                   {.transfer = problem_.transfers[t],
                                                    .plan = profile.plan,
                                                    .reserved = profile.reserved,
                                                    .destinations = profile.destination_tiles,
                                                    .items = profile.items,
                                                    .ready = from});
    if (!offset)
      return std::unexpected(offset.error());
    move_to(t, *offset);
    entries_[t].asked = placed_;
    return {};
  }

  // The least offset from `from` at which the sender has room for the
  // payload between its messages (the builder's first pass, without its
  // control check): a bound no query can go below, found without one.
  std::uint32_t sender_room(std::uint32_t t, std::uint32_t from) const {
    const vexa_exchange::TileProgramSchedule &sender =
        schedule_.builder.tiles()[problem_.transfers[t].source];
    const vexa_exchange::MulticastPlan &plan = profiles_[t].plan;
    std::uint64_t offset = from;
    for (;;) {
      const std::uint64_t start = offset + plan.payload_start();
      const std::uint64_t end = offset + plan.payload_end();
      if (end > std::numeric_limits<std::uint32_t>::max())
        return from;
      const std::size_t next =
          vexa_exchange::first_message_ending_after(sender, static_cast<std::uint32_t>(start));
      if (next >= sender.senders().len() || sender.senders()[next].start >= end)
        return static_cast<std::uint32_t>(offset);
      const std::size_t run_end =
          vexa_exchange::end_of_busy_run(sender, next, plan.payload_cycles());
      offset = sender.senders()[run_end].end - plan.payload_start();
    }
  }

  // Raises a stale entry's key to what the sender's messages allow, without
  // a query. True when the key rose.
  bool tighten(std::uint32_t t) {
    if (current(t))
      return false;
    const std::uint32_t bound =
        sender_room(t, std::max(dependencies_.ready_cycle(t), entries_[t].offset));
    if (bound <= entries_[t].offset)
      return false;
    move_to(t, bound);
    return true;
  }

  // The smallest current key, refreshing stale entries from the front.
  LoweringResult<std::uint64_t> smallest_key() {
    for (;;) {
      const std::uint32_t front = ready_.begin()->second;
      if (current(front))
        return ready_.begin()->first;
      if (tighten(front))
        continue;
      if (auto refreshed = refresh(front); !refreshed)
        return std::unexpected(refreshed.error());
    }
  }

  // Lets every transfer whose stored key is at most `limit` compete, ranked
  // by its remaining work now.
  void admit(std::uint64_t limit) {
    while (!outside_.empty() && outside_.begin()->first <= limit) {
      const std::uint32_t t = outside_.begin()->second;
      outside_.erase(outside_.begin());
      entries_[t].admitted = true;
      entries_[t].busiest = work_.busiest(t);
      admitted_.emplace(rank(t), t);
    }
  }

  void withdraw(std::uint32_t t) {
    admitted_.erase({rank(t), t});
    entries_[t].admitted = false;
    outside_.emplace(entries_[t].key, t);
  }

  // Among the transfers whose current key is within the window of the
  // smallest, the one with the most remaining work on its busiest resource;
  // then the smaller key, then the tie-break. Every admitted transfer's
  // stored rank bounds its current one from above, so the top of
  // the admitted order wins once its rank is current and its key is current
  // and within the window; until then it is ranked again, asked again, or
  // withdrawn when its key lies beyond the window (where the window has moved
  // back, or its key has grown). Each visit either ends the selection or
  // lowers what is stored.
  LoweringResult<std::uint32_t> select() {
    const auto smallest = smallest_key();
    if (!smallest)
      return std::unexpected(smallest.error());
    const std::uint64_t limit = *smallest + options_.window;
    admit(limit);
    for (;;) {
      VEXA_INVARIANT(!admitted_.empty(), "the smallest key is a candidate");
      const std::uint32_t t = admitted_.begin()->second;
      Entry &entry = entries_[t];
      if (entry.key > limit) {
        withdraw(t);
        continue;
      }
      if (const std::uint64_t busiest = work_.busiest(t); busiest != entry.busiest) {
        admitted_.erase(admitted_.begin());
        entry.busiest = busiest;
        admitted_.emplace(rank(t), t);
        continue;
      }
      if (current(t))
        return t;
      if (tighten(t))
        continue;
      if (auto refreshed = refresh(t); !refreshed)
        return std::unexpected(refreshed.error());
    }
  }

  LoweringResult<void> place(std::uint32_t t) {
    forget(t);
    const auto finish = schedule_.append(
        phase_, {.transfer = t, .ready = dependencies_.ready_cycle(t), .validation = validation_},
        state_);
    if (!finish)
      return std::unexpected(finish.error());
    ++placed_;
    for (const std::uint16_t tile : profiles_[t].tiles)
      tile_changed_[tile] = placed_;
    work_.place(t, profiles_[t].items);
    dependencies_.place(t, *finish, [&](std::uint32_t successor) { make_ready(successor); });
    return {};
  }

  PhaseContext phase_;
  const SchedulingProblem &problem_;
  std::span<const TransferProfile> profiles_;
  ExactListOptions options_;
  IncrementalValidation validation_;
  MaterializedSchedule schedule_;
  AppendState state_;
  RemainingWork work_;
  ReadyList dependencies_;
  // Per transfer, its place among transfers tied on work and key.
  std::vector<TieStanding> standings_;
  std::vector<Entry> entries_;
  // Per tile, the number of placements made when a placement last changed it.
  std::vector<std::uint32_t> tile_changed_;
  std::uint32_t placed_ = 0;
  // (stored key, transfer) of every ready transfer.
  std::set<std::pair<std::uint64_t, std::uint32_t>> ready_;
  // The ready transfers that may compete, best stored rank first.
  std::set<Ranked, std::greater<>> admitted_;
  // (stored key, transfer) of the ready transfers not admitted.
  std::set<std::pair<std::uint64_t, std::uint32_t>> outside_;
};

} // namespace

LoweringResult<MaterializedSchedule> exact_list_schedule(const PhaseContext &phase,
                                                         std::span<const TransferProfile> profiles,
                                                         ExactListOptions options,
                                                         IncrementalValidation validation) {
  return ExactListScheduler(phase, profiles, options, validation).run();
}

} // namespace vexa_codegen::exchange::order
