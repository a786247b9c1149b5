// Rows of a paired (64-bit) multicast. Each 64-bit item travels as two words
// over the two partner lanes of the sender, and every receiving pair splits
// it: each tile listens to the lane of its own partner bit and writes its
// half in the paired format. The sender row is the ordinary multicast's with
// a paired send control; the receiver rows are lowered from receive events,
// since their controls fall at times the fixed ordinary layout cannot hold.
#include "exchange/fabric/topology.hpp"

#include "exchange/fabric/row_assembly.hpp"
#include "exchange/fabric/tile_set.hpp"
#include "exchange/words/receive_event.hpp"
#include "exchange/words/receive_lowering.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

namespace vexa_exchange {
namespace {

constexpr std::uint16_t partner_bit = 2;
constexpr std::uint8_t paired_control = layout::send_control_paired;
constexpr std::uint8_t paired_both_directions = paired_control | layout::send_control_direction;

// Cycles a paired receiver row stays open after its last control.
constexpr std::int64_t receive_drain = 7;
// Latest last-event time that leaves room for the drain in 32 bits.
constexpr std::int64_t last_event_limit = 0xFFFFFFF8;
// Cycles between the source control and the format start, beyond the
// receiver's column distance.
constexpr std::int64_t format_lead = 51;
// The receive pointer follows the format start by this many cycles.
constexpr std::int64_t pointer_after_format = 2;

constexpr std::uint32_t paired_xpic_flag = layout::xpic_value_paired.place(1);
constexpr std::uint32_t format_marker = layout::pic_value_format.place(1);

// A paired receiver row has a source, a teardown and three format controls.
constexpr std::size_t max_paired_events = 5;

// A receive event whose time may still lie outside 32 bits.
struct PendingEvent {
  std::int64_t time;
  std::uint32_t word;
  ReceiveEventKind kind;
};

PendingEvent xpic_event(std::int64_t time, std::uint32_t value, ReceiveEventKind kind) {
  return {time, xpic_control_word(1, value), kind};
}

PendingEvent pic_event(std::int64_t time, std::uint32_t value, ReceiveEventKind kind) {
  return {time, pic_control_word(1, value), kind};
}

// Whether the receivers form complete partner pairs without repeats.
bool valid_paired_receivers(const Topology &topology, std::span<const std::uint16_t> receivers) {
  if (receivers.empty() || receivers.size() % 2 != 0)
    return false;
  const SortedTiles sorted(receivers);
  if (sorted.has_duplicates())
    return false;
  return std::ranges::all_of(receivers, [&](std::uint16_t receiver) {
    const auto partner = topology.paired_logical(receiver);
    return partner && sorted.contains(*partner);
  });
}

// A row sink that keeps the first nine words and counts the rest, so an
// oversized lowering is measured without allocating.
class BoundedRowSink final : public WordSink {
public:
  void push(std::uint32_t word) override {
    if (written_ < row_.size())
      row_[written_] = word;
    ++written_;
  }
  std::size_t words_written() const override { return written_; }
  const InstructionRow &row() const { return row_; }

private:
  InstructionRow row_{};
  std::size_t written_ = 0;
};

// The row of a paired receiver's events: sorted by time (stably), checked
// for coincident controls and for room after the last one, then lowered after
// the phase-entry sync and closed by `Return`.
ExchangeResult<InstructionRow> lower_paired_receive_row(std::span<PendingEvent> events) {
  // Insertion sort: at most five events, no allocation.
  const auto by_time = [](const PendingEvent &a, const PendingEvent &b) { return a.time < b.time; };
  for (auto it = events.begin() + 1; it != events.end(); ++it)
    std::rotate(std::upper_bound(events.begin(), it, *it, by_time), it, it + 1);
  const auto coincident = [](const PendingEvent &a, const PendingEvent &b) {
    return a.time == b.time;
  };
  if (std::adjacent_find(events.begin(), events.end(), coincident) != events.end())
    return std::unexpected(ExchangeError::schedule("paired receive coincident controls"));
  const std::int64_t last = events.back().time;
  if (last > last_event_limit)
    return std::unexpected(ExchangeError::schedule("paired receive horizon overflow"));

  std::array<ReceiveEvent, max_paired_events> lowered{};
  std::transform(events.begin(), events.end(), lowered.begin(), [](const PendingEvent &event) {
    return ReceiveEvent{static_cast<std::uint32_t>(event.time), event.word, event.kind};
  });
  BoundedRowSink sink;
  sink.push(layout::phase_entry_sync);
  std::uint32_t now = 0;
  const auto horizon = static_cast<std::uint32_t>(last + receive_drain);
  if (auto done = lower_receive_events(sink, now, std::span(lowered.data(), events.size()), horizon,
                                       SendPicPairAlignment::Free);
      !done)
    return std::unexpected(done.error());
  sink.push(layout::return_word);
  if (sink.words_written() > instruction_row_words)
    return std::unexpected(ExchangeError::schedule("paired receive row capacity"));
  return sink.row();
}

} // namespace

ExchangeResult<MulticastExchange>
Topology::paired_multicast(std::uint16_t sender, std::span<const std::uint16_t> receivers,
                           std::uint32_t count) const {
  if (auto counted = row_assembly::check_count(count); !counted)
    return std::unexpected(counted.error());
  if (!valid_paired_receivers(*this, receivers))
    return std::unexpected(ExchangeError::receiver_set());

  MulticastExchange exchange;
  auto sender_row = assemble_multicast(sender, receivers, count, 0, nullptr);
  if (!sender_row)
    return std::unexpected(sender_row.error());
  exchange.sender_row = *sender_row;

  const std::uint16_t s = physical_ids_[sender];
  const bool sender_receives = std::ranges::find(receivers, sender) != receivers.end();
  const std::uint8_t control = receivers.size() == 2 && !sender_receives
                                   ? paired_control | direction(s, physical_ids_[receivers[0]])
                                   : paired_both_directions;
  if (auto set = set_sender_control(exchange.sender_row, control); !set)
    return std::unexpected(set.error());

  // Both lanes of a pair must be selectable, so a pair is as early as its
  // later tile.
  std::int32_t min_time = std::numeric_limits<std::int32_t>::max();
  for (std::uint16_t receiver : receivers) {
    const std::uint16_t r = physical_ids_[receiver];
    min_time = std::min(min_time, std::max(time_to_mux(s, r), time_to_mux(s, r ^ partner_bit)));
  }

  exchange.receiver_rows.reserve(receivers.size());
  for (std::uint16_t receiver : receivers) {
    auto row = paired_receiver_row(sender, receiver, count, min_time);
    if (!row)
      return std::unexpected(row.error());
    exchange.receiver_rows.push_back(*row);
  }
  return exchange;
}

ExchangeResult<InstructionRow> Topology::paired_receiver_row(std::uint16_t sender,
                                                             std::uint16_t receiver,
                                                             std::uint32_t count,
                                                             std::int32_t min_time) const {
  const auto ids = endpoint_ids(sender, receiver);
  if (!ids)
    return std::unexpected(ids.error());
  const auto [s, r] = *ids;
  const std::int32_t own = time_to_mux(s, r);
  const std::int32_t partner = time_to_mux(s, r ^ partner_bit);
  // Shift the whole multicast so that its earliest source control still
  // takes effect after the phase-entry sync.
  const std::int64_t source =
      std::int64_t{std::max(own, partner)} + std::max<std::int64_t>(1 - std::int64_t{min_time}, 0);
  if (source < 0)
    return std::unexpected(ExchangeError::schedule("paired source timing"));

  std::array<PendingEvent, max_paired_events> events{};
  std::size_t size = 0;
  // Of a pair, the tile with the shorter latency selects the sender's lane of
  // its own partner bit and tears it down after the payload; the other tile
  // only follows the paired format.
  if (own < partner) {
    const std::uint32_t lane = (s & layout::xpic_value_source.max()) ^ (r & partner_bit);
    events[size++] = xpic_event(source, paired_xpic_flag | lane, ReceiveEventKind::PairedSource);
    events[size++] = xpic_event(source + count, paired_xpic_flag | layout::xpic_teardown_source,
                                ReceiveEventKind::PairedTeardown);
  }
  const std::int64_t format_start = source + 2 * std::int64_t{physical_column(r)} + format_lead;
  events[size++] =
      pic_event(format_start, format_marker | direction(s, r), ReceiveEventKind::PairedFormat);
  events[size++] =
      pic_event(format_start + pointer_after_format, 0, ReceiveEventKind::PairedPointer);
  events[size++] = pic_event(format_start + count, format_marker, ReceiveEventKind::PairedFormat);

  return lower_paired_receive_row(std::span(events.data(), size));
}

} // namespace vexa_exchange
