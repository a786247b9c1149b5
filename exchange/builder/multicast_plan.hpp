// The timing of one transfer's rows, read once before the builder searches
// for its offset. The topology assembles rows as if the exchange started at
// the phase-entry sync; the plan records when the sender's payload leaves and
// when each receiver's controls fall, all relative to that start, so the
// builder can try many candidate offsets by adding the offset alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "exchange/exchange_error.hpp"
#include "exchange/fabric/receive_row_timing.hpp"
#include "exchange/fabric/topology.hpp"

namespace vexa_exchange {

class MulticastPlan {
public:
  // Reads the sender row's timing, then each receiver row's in order; the
  // first failure is returned.
  static ExchangeResult<MulticastPlan> prepare(MulticastExchange exchange);

  // The rows the plan was made from.
  const MulticastExchange &exchange() const { return exchange_; }
  const InstructionRow &sender_row() const { return exchange_.sender_row; }
  std::span<const InstructionRow> receiver_rows() const { return exchange_.receiver_rows; }

  // One timing per receiver row, in row order.
  std::span<const ReceiveRowTiming> receivers() const { return receivers_; }

  std::uint32_t payload_start() const { return payload_start_; }
  std::uint32_t payload_end() const { return payload_end_; }
  // The cycles the payload occupies on the sender (none when it ends
  // before it starts).
  std::uint32_t payload_cycles() const {
    return payload_end_ > payload_start_ ? payload_end_ - payload_start_ : 0;
  }
  std::uint32_t sender_horizon() const { return sender_horizon_; }

private:
  MulticastPlan() = default;

  MulticastExchange exchange_;
  std::vector<ReceiveRowTiming> receivers_;
  std::uint32_t payload_start_ = 0;
  std::uint32_t payload_end_ = 0;
  std::uint32_t sender_horizon_ = 0;
};

} // namespace vexa_exchange
