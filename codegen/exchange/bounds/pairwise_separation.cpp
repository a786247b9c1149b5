// By first sent item. Each relation is a pair of alternatives, one per order within it:
//   a first: s_b - s_a >= forward,   b first: s_a - s_b >= backward.
// When s_a <= s_b, a positive `backward` rules out "b first" (it would need
// s_a > s_b), so "a first" holds and s_b - s_a >= forward; a relation whose
// `backward` is not positive says nothing about that order beyond
// s_b - s_a >= 0. Symmetrically for s_b <= s_a. The relations are independent
// (a sender may send a before b while their receivers take b first), so each
// is judged alone and the strongest one that applies wins.
//
// The relations, with o the offsets and every timing relative to the offset,
// s = o + send start:
// - One sender: its payloads [s, s + items) never overlap, so the later one
//   starts after the earlier one's items. forward = items_a,
//   backward = items_b.
// - Shared receivers: a tile takes its receives in placement order (a new
//   window's payload starts no earlier than the last placed one's ends), so
//   one of the pair is first on every shared receiver R. With a first,
//   o_b + start_b(R) >= o_a + start_a(R) + items_a, that is
//   s_b - s_a >= items_a + latency_a(R) - latency_b(R) on each R, so
//   forward = items_a + max over R of (latency_a(R) - latency_b(R)), and
//   backward the same with a and b swapped. The maximum is sound because the
//   order is one for all shared receivers.
// - A send reading an element that a receive writes on the sender's tile T:
//   the send's read interval [s_a, s_a + read_hold_a) and the receive's write
//   interval [s_b + latency_b(T), s_b + window_end_b(T)) never overlap. The
//   read first: s_b + latency_b(T) >= s_a + read_hold_a, so
//   forward = read_hold_a - latency_b(T); the write first:
//   s_a >= s_b + window_end_b(T), so backward = window_end_b(T). The same
//   with the roles of a and b exchanged when b's send reads what a writes.
//
// By placement the shared receivers alone decide: if a is placed before b,
// a is first on every shared receiver, so s_b - s_a >= items_a + the largest
// latency difference, whatever its sign.
#include "codegen/exchange/bounds/pairwise_separation.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>

namespace vexa_codegen::exchange {
namespace {

class Separation {
public:
  // One relation's alternatives, as in the file comment.
  void relate(std::int64_t forward, std::int64_t backward) {
    if (backward > 0)
      pair_.a_then_b = std::max(pair_.a_then_b, forward);
    if (forward > 0)
      pair_.b_then_a = std::max(pair_.b_then_a, backward);
  }

  PairSeparation result() const { return pair_; }

private:
  PairSeparation pair_;
};

// How far a leads b in latency on their shared receivers, as the largest of
// latency_a(R) - latency_b(R), and the other way; empty without one.
struct LatencyLeads {
  std::int64_t a_over_b = 0;
  std::int64_t b_over_a = 0;
};

std::optional<LatencyLeads> latency_leads(const SeparationProfile &a, const SeparationProfile &b) {
  constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min();
  std::int64_t a_lead = none;
  std::int64_t b_lead = none;
  auto i = a.receives.begin();
  auto j = b.receives.begin();
  while (i != a.receives.end() && j != b.receives.end()) {
    if (i->tile < j->tile) {
      ++i;
    } else if (j->tile < i->tile) {
      ++j;
    } else {
      a_lead = std::max(a_lead, i->latency - j->latency);
      b_lead = std::max(b_lead, j->latency - i->latency);
      ++i;
      ++j;
    }
  }
  if (a_lead == none)
    return std::nullopt;
  return LatencyLeads{.a_over_b = a_lead, .b_over_a = b_lead};
}

// Lower bounds on the step to the later transfer, whichever of the two is
// first on the shared receivers.
std::optional<PairSeparation> receiver_steps(const SeparationProfile &a,
                                             const SeparationProfile &b) {
  const auto leads = latency_leads(a, b);
  if (!leads)
    return std::nullopt;
  return PairSeparation{.a_then_b = a.items + leads->a_over_b,
                        .b_then_a = b.items + leads->b_over_a};
}

// `reader`'s send against `writer`'s receive on the reader's tile, as
// (reader first, writer first).
struct HazardOrders {
  std::int64_t read_first = 0;
  std::int64_t write_first = 0;
};

std::optional<HazardOrders> element_hazard(const SeparationProfile &reader,
                                           const SeparationProfile &writer) {
  const ReceiveSide *write = writer.receive_on(reader.source);
  if (!write || !hazards::share_memory_element(reader.source_elements, write->elements))
    return std::nullopt;
  return HazardOrders{.read_first = reader.read_hold - write->latency,
                      .write_first = write->window_end};
}

PairSeparation first_item_separation(const SeparationProfile &a, const SeparationProfile &b) {
  Separation separation;
  if (a.source == b.source)
    separation.relate(a.items, b.items);
  if (const auto steps = receiver_steps(a, b))
    separation.relate(steps->a_then_b, steps->b_then_a);
  if (const auto a_reads = element_hazard(a, b))
    separation.relate(a_reads->read_first, a_reads->write_first);
  if (const auto b_reads = element_hazard(b, a))
    separation.relate(b_reads->write_first, b_reads->read_first);
  return separation.result();
}

} // namespace

std::optional<PairSeparation> least_separation(MemberOrder order, const SeparationProfile &a,
                                               const SeparationProfile &b) {
  if (order == MemberOrder::Placement)
    return receiver_steps(a, b);
  return first_item_separation(a, b);
}

} // namespace vexa_codegen::exchange
