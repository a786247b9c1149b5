// The payload sends and the receive-stream controls shared by the point-to-
// point and multicast rows.
#include "exchange/fabric/row_assembly.hpp"

#include "exchange/fabric/fabric_timing.hpp"

#include <algorithm>

namespace vexa_exchange::row_assembly {
namespace {

// Below this length the teardown control comes before the pointer.
constexpr std::uint32_t pointer_lead = 52;
// Cycles the row stays open after a long transfer's teardown.
constexpr std::uint32_t long_receive_drain = 57;
// Cycles past the payload a short transfer's row stays open.
constexpr std::uint32_t short_receive_drain = 5;

} // namespace

void push_payload_sends(RowBuilder &row, std::uint32_t count, std::uint8_t control) {
  const std::uint32_t first = std::min(count, layout::max_send_words);
  row.push(explicit_send_word(first, 0, control));
  if (count > first)
    row.push(offset_send_word(count - first, control));
}

void push_receive_tail(RowBuilder &row, std::uint32_t count, std::uint16_t receiver_physical,
                       std::uint32_t pointer_value) {
  const std::uint32_t pointer_cycles = 2 * physical_column(receiver_physical) + pointer_lead;
  const std::uint32_t teardown = layout::xpic_teardown_source;
  if (count >= pointer_lead) {
    row.push(pic_control_word(pointer_cycles, pointer_value));
    row.push(xpic_control_word(std::max(count - pointer_lead, 1u), teardown));
    row.delay(long_receive_drain);
  } else {
    row.push(xpic_control_word(count, teardown));
    row.push(pic_control_word(pointer_cycles - count, pointer_value));
    row.delay(count + short_receive_drain);
  }
}

} // namespace vexa_exchange::row_assembly
