// Rows of an ordinary multicast. One sender row serves every receiver: the
// sender issues its payload once, at the first cycle at which every receiver
// can still select it in time, and each receiver's source control ends as the
// payload passes its mux. Receivers are therefore timed individually while
// the sender waits only for the earliest of them.
#include "exchange/fabric/topology.hpp"

#include "exchange/fabric/log_target.hpp"
#include "exchange/fabric/row_assembly.hpp"
#include "exchange/fabric/tile_set.hpp"
#include "runtime/log.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace vexa_exchange {
namespace {

using row_assembly::RowBuilder;

// A receiver's source control spans at most 4096 cycles, so the cycle it
// selects the sender at, and the sender's start, stay below 4096.
constexpr std::int64_t last_start_cycle = 4095;
// A sender row lasts at least this many cycles.
constexpr std::int64_t minimum_sender_cycles = 6;
// Receive pointer value until the scheduler writes the destination address.
constexpr std::uint32_t pointer_placeholder = 0x14000;
// A multicast to several tiles sends both ways along the bus.
constexpr std::uint8_t both_directions = 3;

bool valid_receiver_set(std::uint16_t sender, std::span<const std::uint16_t> receivers,
                        std::uint32_t tile_count) {
  if (receivers.empty() || (receivers.size() == 1 && receivers[0] == sender))
    return false;
  const SortedTiles sorted(receivers);
  return sorted.back() < tile_count && !sorted.has_duplicates();
}

InstructionRow sender_row(std::uint32_t start, std::uint32_t count, std::uint8_t control) {
  RowBuilder row;
  if (start > 0)
    row.delay(start);
  row_assembly::push_payload_sends(row, count, control);
  const std::int64_t tail = minimum_sender_cycles - start - count;
  if (tail > 0)
    row.delay(static_cast<std::uint32_t>(tail));
  return row.finish();
}

InstructionRow receiver_row(std::uint16_t sender_physical, std::uint16_t receiver_physical,
                            std::uint32_t select_cycle, std::uint32_t count) {
  RowBuilder row;
  row.push(xpic_control_word(select_cycle + 1, sender_physical & layout::xpic_value_source.max()));
  row_assembly::push_receive_tail(row, count, receiver_physical, pointer_placeholder);
  return row.finish();
}

} // namespace

ExchangeResult<InstructionRow>
Topology::assemble_multicast(std::uint16_t sender, std::span<const std::uint16_t> receivers,
                             std::uint32_t count, std::uint32_t schedule_offset,
                             std::vector<InstructionRow> *receiver_rows) const {
  if (auto counted = row_assembly::check_count(count); !counted)
    return std::unexpected(counted.error());
  if (!contains(sender))
    return std::unexpected(ExchangeError::tile(sender));
  if (!valid_receiver_set(sender, receivers, tile_count()))
    return std::unexpected(ExchangeError::receiver_set());

  const std::uint16_t s = physical_ids_[sender];
  std::int32_t earliest = std::numeric_limits<std::int32_t>::max();
  for (std::uint16_t receiver : receivers)
    earliest = std::min(earliest, time_to_mux(s, physical_ids_[receiver]));
  // Receivers that must select the sender before cycle 0 hold the payload back.
  const std::int64_t start = std::int64_t{schedule_offset} + std::max(0, -earliest);
  if (start > last_start_cycle)
    return std::unexpected(ExchangeError::schedule("multicast start cycle"));

  const std::uint8_t control =
      receivers.size() == 1 ? direction(s, physical_ids_[receivers[0]]) : both_directions;
  const InstructionRow row = sender_row(static_cast<std::uint32_t>(start), count, control);

  if (receiver_rows)
    receiver_rows->reserve(receivers.size());
  for (std::uint16_t receiver : receivers) {
    const std::uint16_t r = physical_ids_[receiver];
    const std::int64_t select_cycle = time_to_mux(s, r) + start;
    if (select_cycle > last_start_cycle)
      return std::unexpected(ExchangeError::schedule("multicast receive cycle"));
    if (receiver_rows)
      receiver_rows->push_back(receiver_row(s, r, static_cast<std::uint32_t>(select_cycle), count));
  }

  VEXA_EVENT(
      vexa_runtime::LogLevel::Debug, fabric_log_target, "assembled multicast exchange",
      vexa_runtime::field("sender_logical", sender),
      vexa_runtime::field("receiver_logical", fmt::format("[{}]", fmt::join(receivers, ", "))),
      vexa_runtime::field("count", count), vexa_runtime::field("schedule_offset", schedule_offset));
  return row;
}

ExchangeResult<MulticastExchange> Topology::multicast(std::uint16_t sender,
                                                      std::span<const std::uint16_t> receivers,
                                                      std::uint32_t count,
                                                      std::uint32_t schedule_offset) const {
  MulticastExchange exchange;
  auto row = assemble_multicast(sender, receivers, count, schedule_offset, &exchange.receiver_rows);
  if (!row)
    return std::unexpected(row.error());
  exchange.sender_row = *row;
  return exchange;
}

} // namespace vexa_exchange
