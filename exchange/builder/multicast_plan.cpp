// Reading a transfer's row timing at base 0.
#include "exchange/builder/multicast_plan.hpp"

#include <utility>

#include "exchange/fabric/sender_row_timing.hpp"

namespace vexa_exchange {

// Reads every row at base 0, so the offset search can later add a candidate offset to these times.
// The sender row is read first, so a bad sender row is reported before any receiver row.
ExchangeResult<MulticastPlan> MulticastPlan::prepare(MulticastExchange exchange) {
  const auto sender = sender_row_timing(exchange.sender_row, 0);
  if (!sender)
    return std::unexpected(sender.error());
  MulticastPlan plan;
  plan.payload_start_ = sender->payload_start;
  plan.payload_end_ = sender->payload_end;
  plan.sender_horizon_ = sender->horizon;
  plan.receivers_.reserve(exchange.receiver_rows.size());
  for (const InstructionRow &row : exchange.receiver_rows) {
    auto timing = receive_row_timing(row, 0);
    if (!timing)
      return std::unexpected(timing.error());
    plan.receivers_.push_back(*std::move(timing));
  }
  // The exchange is moved in only after the loop, because the loop still reads its receiver rows.
  plan.exchange_ = std::move(exchange);
  return plan;
}

} // namespace vexa_exchange
