// Rows of a point-to-point transfer. The receiver selects its source with a
// fixed control of 113 cycles, so its row is the same for every sender; the
// sender instead waits until its first payload word meets that control, which
// is why the fabric latency between the two tiles may not exceed 112 cycles.
#include "exchange/fabric/topology.hpp"

#include "exchange/fabric/log_target.hpp"
#include "exchange/fabric/row_assembly.hpp"
#include "runtime/log.hpp"

#include <algorithm>

namespace vexa_exchange {
namespace {

using row_assembly::RowBuilder;

// The receiver's source control ends at this cycle.
constexpr std::int32_t source_select_cycle = 113;
// A sender row lasts at least this many cycles.
constexpr std::int32_t minimum_sender_cycles = 6;
// Index of the source control in the receiver row, where the sender's
// physical id is patched in.
constexpr std::uint32_t source_patch_index = 1;

InstructionRow sender_row(std::int32_t latency, std::uint32_t count, std::uint8_t control) {
  RowBuilder row;
  // The first payload word leaves at cycle 112 - latency and reaches the
  // receiver's mux just as its source control ends.
  const std::int32_t lead = source_select_cycle - 1 - latency;
  if (lead > 0)
    row.delay(static_cast<std::uint32_t>(lead));
  row_assembly::push_payload_sends(row, count, control);
  const std::int64_t tail = std::int64_t{minimum_sender_cycles} - lead - count;
  if (tail > 0)
    row.delay(static_cast<std::uint32_t>(tail));
  return row.finish();
}

PointReceiver receiver_words(std::uint16_t receiver_physical, std::uint32_t count) {
  RowBuilder row;
  // Source control with a placeholder source of 0.
  row.push(xpic_control_word(source_select_cycle, 0));
  row_assembly::push_receive_tail(row, count, receiver_physical, 0);
  const InstructionRow words = row.finish();
  PointReceiver receiver{.patch_index = source_patch_index, .words = {}};
  std::copy_n(words.begin(), receiver.words.size(), receiver.words.begin());
  return receiver;
}

} // namespace

ExchangeResult<PointToPointExchange>
Topology::point_to_point(std::uint16_t sender, std::uint16_t receiver, std::uint32_t count) const {
  if (auto counted = row_assembly::check_count(count); !counted)
    return std::unexpected(counted.error());
  if (sender == receiver)
    return std::unexpected(ExchangeError::duplicate_tile());
  const auto ids = endpoint_ids(sender, receiver);
  if (!ids)
    return std::unexpected(ids.error());
  const auto [s, r] = *ids;
  const std::int32_t latency = time_to_mux(s, r);
  if (latency >= source_select_cycle)
    return std::unexpected(ExchangeError::schedule("sender delay"));

  PointToPointExchange exchange{
      .sender_row = sender_row(latency, count, direction(s, r)),
      .receiver = receiver_words(r, count),
  };
  VEXA_EVENT(vexa_runtime::LogLevel::Debug, fabric_log_target, "assembled point-to-point exchange",
             vexa_runtime::field("sender_logical", sender),
             vexa_runtime::field("receiver_logical", receiver),
             vexa_runtime::field("count", count));
  return exchange;
}

} // namespace vexa_exchange
