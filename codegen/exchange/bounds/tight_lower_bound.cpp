// Three families of bounds here and the conflict bound across tiles, each
// valid for every schedule the materialized schedule can produce; the result
// is the largest of them and the endpoint bound. A payload's head counts from
// the earliest offset its transfer can have: the longest chain of
// predecessors' relative finishes before it.
//
// Every bound rests on these facts of a placement at offset o >= 0 with the
// transfer's relative timing (its profile):
// - the sender's payload occupies [o + send start, o + send end), `items`
//   cycles, and a tile's payloads never overlap (the builder places a send
//   only where no other send of the tile runs);
// - destination i's payload occupies [o + payload start i, o + payload end i),
//   `items` cycles, and the payloads received by one tile never overlap (the
//   builder's receive windows do not collide);
// - the phase's horizon is the latest tile horizon, which covers every
//   placed transfer's send horizon and receive horizons;
// - the memory histories keep a send reading an element of its tile, over
//   [send start, send horizon), apart from every receive writing that
//   element, over [payload start, receive horizon);
// - a transfer starts no earlier than the finish of each predecessor.
#include "codegen/exchange/bounds/tight_lower_bound.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "codegen/exchange/bounds/conflict_lower_bound.hpp"
#include "codegen/exchange/bounds/earliest_offsets.hpp"
#include "codegen/exchange/bounds/endpoint_lower_bound.hpp"
#include "codegen/exchange/hazards/memory_element.hpp"
#include "runtime/checked.hpp"
#include "runtime/invariant.hpp"

namespace vexa_codegen::exchange {
namespace {

using hazards::ExchangeMemoryElement;
using vexa_runtime::saturating_add;

constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

// Cycles from a payload's end to a horizon that covers it.
std::uint64_t tail_of(std::uint32_t payload_end, std::uint32_t horizon) {
  return horizon > payload_end ? horizon - payload_end : 0;
}

// One payload: the earliest cycle it can start (head), its length, and the
// least time it keeps the phase going after it ends (tail).
struct Payload {
  std::uint64_t head = 0;
  std::uint64_t items = 0;
  std::uint64_t tail = 0;
};

// Payloads that pairwise never overlap, with their least head and summed
// length.
struct Queue {
  std::uint64_t head = none;
  std::uint64_t items = 0;
  std::vector<Payload> payloads;

  void add(std::uint64_t payload_head, std::uint64_t length, std::uint64_t payload_tail) {
    head = std::min(head, payload_head);
    items = saturating_add(items, length);
    payloads.push_back({payload_head, length, payload_tail});
  }
};

// For any subset of the payloads: none starts before the subset's least head,
// they follow one another, and the one ending last still has at least the
// subset's least tail to run before its horizon. The subsets tried are the
// payloads whose head is at least a given one's, so a group that cannot start
// before its predecessors finish counts from there rather than from the
// earliest head of all; the whole queue is the last of them.
std::uint64_t queue_bound(const Queue &queue) {
  std::vector<Payload> latest_first = queue.payloads;
  // Equal heads in a total order (longer tails first), so the bound does
  // not depend on the sort.
  std::ranges::sort(latest_first, std::ranges::greater{}, [](const Payload &payload) {
    return std::tuple(payload.head, payload.tail, payload.items);
  });
  std::uint64_t items = 0;
  std::uint64_t tail = none;
  std::uint64_t bound = 0;
  for (const Payload &payload : latest_first) {
    items = saturating_add(items, payload.items);
    tail = std::min(tail, payload.tail);
    bound = std::max(bound, saturating_add(saturating_add(payload.head, items), tail));
  }
  return bound;
}

// One memory element of one tile: the sends reading it and the receives
// writing it, as one queue, with the least tail of each kind.
struct ElementQueue {
  Queue all;
  std::uint64_t read_tail = none;
  std::uint64_t write_tail = none;
};

// The payloads on one element never overlap: sends among themselves and
// receives among themselves by the tile's sides, a send and a receive because
// their memory intervals, which contain the payloads, are kept apart. So the
// queue bound holds. With both kinds present, one more gap is unavoidable.
// Take the payload ending last overall, say a receive w, and the send r whose
// payload ends last: r's memory interval [start, send horizon) must lie
// wholly before w's, which starts no later than w's payload, so from r's
// payload end to its send horizon (at least the least send tail) no payload
// runs: receives cannot overlap r's memory interval and every send payload
// ends before r's. That gap lies before w's payload, and w's own tail after
// every payload, so both add (symmetrically when the last payload is a send).
std::uint64_t element_bound(const ElementQueue &element) {
  if (element.read_tail == none || element.write_tail == none)
    return queue_bound(element.all);
  return saturating_add(saturating_add(element.all.head, element.all.items),
                        saturating_add(element.read_tail, element.write_tail));
}

// The phase lasts at least until each transfer's relative horizon after its
// earliest offset.
std::uint64_t chain_bound(std::span<const std::uint64_t> starts,
                          std::span<const TransferProfile> profiles) {
  std::uint64_t bound = 0;
  for (std::size_t t = 0; t < profiles.size(); ++t)
    bound =
        std::max(bound, saturating_add<std::uint64_t>(starts[t], profiles[t].relative_horizon()));
  return bound;
}

class Bounds {
public:
  Bounds(std::uint16_t tile_count) : sends_(tile_count), receives_(tile_count) {}

  // `start`: the transfer's earliest offset.
  void add(const PendingTransfer &transfer, const TransferProfile &profile, std::uint64_t start) {
    const vexa_exchange::PhaseTransferTiming &timing = profile.relative;
    const std::uint64_t send_tail = tail_of(timing.send_end, timing.send_horizon);
    const std::uint64_t send_head = saturating_add<std::uint64_t>(start, timing.send_start);
    sends_[transfer.source].add(send_head, profile.items, send_tail);
    for (const ExchangeMemoryElement e : transfer.source_elements) {
      ElementQueue &element = elements_[{transfer.source, e}];
      element.all.add(send_head, profile.items, send_tail);
      element.read_tail = std::min<std::uint64_t>(element.read_tail, send_tail);
    }
    for (std::size_t i = 0; i < transfer.destinations.size(); ++i) {
      const ExchangeScheduleDestination &destination = transfer.destinations[i];
      const std::uint64_t tail = tail_of(timing.payload_ends[i], timing.receive_horizons[i]);
      const std::uint64_t head = saturating_add<std::uint64_t>(start, timing.payload_starts[i]);
      receives_[destination.tile].add(head, profile.items, tail);
      for (const ExchangeMemoryElement e :
           hazards::span_memory_elements(destination.address, transfer.words)) {
        ElementQueue &element = elements_[{destination.tile, e}];
        element.all.add(head, profile.items, tail);
        element.write_tail = std::min(element.write_tail, tail);
      }
    }
  }

  std::uint64_t largest() const {
    std::uint64_t bound = 0;
    for (const Queue &queue : sends_)
      bound = std::max(bound, queue_bound(queue));
    for (const Queue &queue : receives_)
      bound = std::max(bound, queue_bound(queue));
    for (const auto &[key, element] : elements_)
      bound = std::max(bound, element_bound(element));
    return bound;
  }

private:
  std::vector<Queue> sends_;
  std::vector<Queue> receives_;
  std::map<std::pair<std::uint16_t, ExchangeMemoryElement>, ElementQueue> elements_;
};

} // namespace

std::uint32_t tight_lower_bound(const SchedulingProblem &problem,
                                std::span<const TransferProfile> profiles) {
  VEXA_INVARIANT(profiles.size() == problem.transfers.size(), "one profile per transfer");
  const std::vector<std::uint64_t> starts = earliest_offsets(problem, profiles);
  Bounds bounds(problem.tile_count);
  for (std::size_t t = 0; t < profiles.size(); ++t)
    bounds.add(problem.transfers[t], profiles[t], starts[t]);
  const std::uint64_t tile_bound =
      std::max({std::uint64_t{endpoint_work_lower_bound(problem.transfers, problem.tile_count)},
                bounds.largest(), chain_bound(starts, profiles)});
  const std::uint64_t bound = conflict_lower_bound(problem, profiles, starts, tile_bound);
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(bound, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace vexa_codegen::exchange
