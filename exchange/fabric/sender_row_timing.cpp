// Reading a sender row's timing: a walk over its instructions that adds up
// their cycles and notes where the payload sends begin and end.
#include "exchange/fabric/sender_row_timing.hpp"

#include <optional>

#include "runtime/checked.hpp"

namespace vexa_exchange {

ExchangeResult<SenderRowTiming> sender_row_timing(const InstructionRow &row, std::uint32_t base) {
  // The entry sync is only checked: the walk skips word 0, so `base` is the clock just after it.
  if (row[0] != layout::phase_entry_sync)
    return std::unexpected(ExchangeError::schedule("sender row entry"));
  const std::optional<std::size_t> return_index = row_return_index(row);
  if (!return_index)
    return std::unexpected(ExchangeError::schedule("sender row return"));

  std::uint32_t clock = base;
  std::optional<std::uint32_t> payload_start;
  std::uint32_t payload_end = 0;
  bool overflow = false;
  for_each_row_instruction(row, *return_index, [&](std::size_t i, InstructionKind kind) {
    if (i == 0)
      return true;
    // A sum past 2^32 - 1 ends the walk by returning false and is reported once the walk is over.
    const auto end = vexa_runtime::checked_add(clock, instruction_cycles(row[i]));
    if (!end) {
      overflow = true;
      return false;
    }
    // payload_start keeps the clock before the first send while payload_end is overwritten with
    // each send's end, so delays between sends fall inside the span.
    if (kind == InstructionKind::ExplicitSend || kind == InstructionKind::OffsetSend) {
      if (!payload_start)
        payload_start = clock;
      payload_end = *end;
    }
    clock = *end;
    return true;
  });
  if (overflow)
    return std::unexpected(ExchangeError::schedule("sender event horizon overflow"));
  if (!payload_start)
    return std::unexpected(ExchangeError::schedule("sender payload"));
  // The horizon is the clock after the last walked instruction.
  return SenderRowTiming{*payload_start, payload_end, clock};
}

} // namespace vexa_exchange
