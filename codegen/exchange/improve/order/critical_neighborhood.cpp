// The critical neighborhood repair search. It marks the incumbent's critical
// chain and a window around it on every tile the chain touches, groups the
// transfers by their endpoints, and then list-schedules the phase over the
// cheap full-duplex timing model, always taking the greatest ready priority
// from a versioned max-heap of one current entry per group. Entries made
// stale by later scheduling stay in the heap; they are recognised by their
// group version, or by a priority that no longer matches, when popped.
#include "codegen/exchange/improve/order/critical_neighborhood.hpp"

#include <algorithm>
#include <map>
#include <memory_resource>

#include "codegen/exchange/improve/order/critical_chain.hpp"
#include "codegen/exchange/improve/order/integer_sqrt.hpp"
#include "codegen/exchange/improve/order/log_target.hpp"
#include "codegen/exchange/improve/order/repair_group.hpp"
#include "codegen/exchange/improve/order/repair_queue.hpp"
#include "codegen/exchange/problem/endpoint_key.hpp"
#include "runtime/checked.hpp"
#include "runtime/invariant.hpp"
#include "runtime/log.hpp"

namespace vexa_codegen::exchange::order {

namespace {

using Order = std::vector<std::uint32_t>;

constexpr std::uint64_t minimum_queue_work_budget = 65536;

// The endpoints a group's members share: source, partner and the set of
// destination tiles.
using GroupKey = BasicEndpointKey<std::pmr::vector<std::uint16_t>>;

GroupKey group_key(const PendingTransfer &pending, std::pmr::memory_resource *memory) {
  return endpoint_key(pending, DestinationOrder::Sorted, std::pmr::vector<std::uint16_t>(memory));
}

// One run of the list-scheduling simulation.
class RepairSearch {
public:
  RepairSearch(const SchedulingProblem &problem, const Order &incumbent,
               std::vector<bool> neighborhood, RepairScope scope)
      : problem_(problem), scope_(scope) {
    const std::size_t n = problem.transfers.size();
    state_.transfers = problem.transfers;
    state_.send_free.assign(problem.tile_count, 0);
    state_.receive_free.assign(problem.tile_count, 0);
    state_.receive_continuation.assign(problem.tile_count, std::nullopt);
    state_.remaining_work = problem.tile_work;
    state_.position.assign(n, 0);
    for (std::size_t i = 0; i < incumbent.size(); ++i)
      state_.position[incumbent[i]] = i;
    state_.in_neighborhood = std::move(neighborhood);
    state_.bucket_width = integer_sqrt(n);
    pending_predecessors_.resize(n);
    for (std::size_t t = 0; t < n; ++t)
      pending_predecessors_[t] = problem.predecessors[t].size();
    output_.reserve(n);
  }

  // The simulated order; absent when the broader budget runs out; fewer than
  // n transfers when a finish cycle overflowed or the queue drained early.
  std::optional<Order> run() {
    build_groups();
    for (std::uint32_t g = 0; g < groups_.size(); ++g)
      push_best(g);
    const std::uint64_t n = problem_.transfers.size();
    const std::uint64_t budget =
        std::max(minimum_queue_work_budget, vexa_runtime::saturating_mul(std::uint64_t{8}, n));
    while (!queue_.empty()) {
      const RepairQueueEntry entry = queue_.pop();
      ++visits_;
      if (scope_ == RepairScope::Broader && visits_ > budget) {
        VEXA_EVENT(vexa_runtime::LogLevel::Debug, log_target,
                   "broader exchange repair reached its queue-work budget",
                   vexa_runtime::field("transfers", n), vexa_runtime::field("visits", visits_));
        return std::nullopt;
      }
      RepairGroup &group = groups_[entry.group];
      if (entry.version != group.version)
        continue;
      const std::optional<RepairReady> best = group.best(state_, scope_);
      if (!best)
        continue;
      if (*best != entry.ready) {
        queue_.push({*best, entry.group, entry.version});
        continue;
      }
      // A finish cycle past 32 bits ends the search at once; the short order
      // makes the caller fall back to the incumbent.
      if (!schedule(entry))
        return std::move(output_);
    }
    VEXA_EVENT(vexa_runtime::LogLevel::Debug, log_target, "finished exchange repair ordering",
               vexa_runtime::field("transfers", n), vexa_runtime::field("visits", visits_),
               vexa_runtime::field("local", scope_ == RepairScope::Local));
    return std::move(output_);
  }

private:
  void build_groups() {
    const std::size_t n = problem_.transfers.size();
    std::pmr::map<GroupKey, std::uint32_t> group_index(&arena_);
    group_of_.resize(n);
    for (std::uint32_t t = 0; t < n; ++t) {
      const PendingTransfer &pending = problem_.transfers[t];
      const auto [found, added] = group_index.try_emplace(
          group_key(pending, &arena_), static_cast<std::uint32_t>(groups_.size()));
      if (added)
        groups_.emplace_back(&arena_);
      group_of_[t] = found->second;
      RepairGroup &group = groups_[found->second];
      for (const ExchangeScheduleDestination &destination : pending.destinations)
        group.by_destination[{destination.tile, destination.address}].push_back(t);
      if (pending_predecessors_[t] == 0)
        group.ready.insert(static_ready_key(t, state_));
    }
  }

  void push_best(std::uint32_t g) {
    if (const std::optional<RepairReady> best = groups_[g].best(state_, scope_))
      queue_.push({*best, g, groups_[g].version});
  }

  // Places the entry's transfer on the simulated timeline and releases its
  // successors; false when its finish cycle does not fit 32 bits.
  bool schedule(const RepairQueueEntry &entry) {
    const std::uint32_t t = entry.ready.transfer;
    const PendingTransfer &pending = problem_.transfers[t];
    groups_[entry.group].ready.erase(static_ready_key(t, state_));
    const std::uint32_t items = pending.items();
    const std::optional<std::uint32_t> finish =
        vexa_runtime::checked_add(entry.ready.ready_cycle, items);
    if (!finish)
      return false;
    const auto consume = [&](std::uint16_t tile) {
      std::uint64_t &work = state_.remaining_work[tile];
      work -= std::min<std::uint64_t>(work, items);
    };
    state_.send_free[pending.source] = *finish;
    consume(pending.source);
    if (pending.partner) {
      state_.send_free[*pending.partner] = *finish;
      consume(*pending.partner);
    }
    for (const ExchangeScheduleDestination &destination : pending.destinations) {
      state_.receive_free[destination.tile] = *finish;
      const std::optional<std::uint32_t> end =
          vexa_runtime::checked_add(destination.address, 4 * pending.words);
      VEXA_INVARIANT(end.has_value(), "receive span fits 32-bit addresses");
      state_.receive_continuation[destination.tile] = end;
      consume(destination.tile);
    }
    output_.push_back(t);

    std::vector<std::uint32_t> &touched = touched_;
    touched.assign(1, entry.group);
    for (const std::uint32_t s : problem_.successors[t]) {
      VEXA_INVARIANT(pending_predecessors_[s] > 0, "successor has a pending predecessor");
      if (--pending_predecessors_[s] == 0) {
        groups_[group_of_[s]].ready.insert(static_ready_key(s, state_));
        touched.push_back(group_of_[s]);
      }
    }
    std::ranges::sort(touched);
    const auto duplicates = std::ranges::unique(touched);
    touched.erase(duplicates.begin(), duplicates.end());
    for (const std::uint32_t h : touched) {
      ++groups_[h].version;
      push_best(h);
    }
    return true;
  }

  const SchedulingProblem &problem_;
  RepairScope scope_;
  // Holds every node of the groups and the group index: a search allocates
  // them in one sweep and frees them all at once. Declared before the
  // containers that use it, so it outlives them.
  std::pmr::monotonic_buffer_resource arena_;
  RepairState state_;
  std::vector<std::uint64_t> pending_predecessors_;
  std::vector<RepairGroup> groups_;
  std::vector<std::uint32_t> group_of_;
  RepairQueue queue_;
  Order output_;
  std::vector<std::uint32_t> touched_;
  std::uint64_t visits_ = 0;
};

std::size_t marked_count(const std::vector<bool> &marks) {
  return static_cast<std::size_t>(std::ranges::count(marks, true));
}

} // namespace

std::optional<std::vector<std::uint32_t>>
critical_neighborhood_order(const SchedulingProblem &problem, const MaterializedSchedule &incumbent,
                            RepairScope scope) {
  return critical_neighborhood_order(problem, incumbent.order, incumbent.placements, scope);
}

std::optional<std::vector<std::uint32_t>> critical_neighborhood_order(
    const SchedulingProblem &problem, std::span<const std::uint32_t> incumbent_order,
    std::span<const std::optional<TransferPlacement>> incumbent_placements, RepairScope scope) {
  const std::size_t n = problem.transfers.size();
  const Order incumbent(incumbent_order.begin(), incumbent_order.end());
  if (n <= 1)
    return incumbent;
  VEXA_INVARIANT(incumbent.size() == n && incumbent_placements.size() == n,
                 "incumbent covers the phase");
  VEXA_INVARIANT(std::ranges::all_of(incumbent, [&](std::uint32_t t) { return t < n; }),
                 "incumbent order in range");

  const std::vector<bool> critical = critical_marks(n, incumbent_placements);
  std::vector<bool> neighborhood = neighborhood_marks(problem, incumbent, critical);
  if (marked_count(neighborhood) < 2)
    return incumbent;

  std::optional<Order> order =
      RepairSearch(problem, incumbent, std::move(neighborhood), scope).run();
  if (!order)
    return std::nullopt;
  if (order->size() != n)
    return incumbent;
  return order;
}

} // namespace vexa_codegen::exchange::order
