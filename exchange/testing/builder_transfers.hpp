// Transfers for the phase program builder's tests: the rows the topology
// assembles, with receive addresses patched in the way the scheduler does,
// turned into plans; and a small hand-made sender-only row for tests that
// need exact message cycles.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "exchange/builder/multicast_plan.hpp"
#include "exchange/builder/phase_program_builder.hpp"
#include "exchange/fabric/topology.hpp"
#include "exchange/words/instruction_row.hpp"
#include "exchange/words/instruction_word.hpp"

namespace vexa_exchange::test {

// A transfer ready to place: its endpoints, its length in items and its plan.
struct PlannedTransfer {
  std::uint16_t sender = 0;
  std::vector<std::uint16_t> reserved;
  std::vector<std::uint16_t> receivers;
  std::uint32_t length = 0;
  MulticastPlan plan;

  RoutedTransfer routed() const {
    return {.sender = sender,
            .reserved = reserved,
            .receivers = receivers,
            .plan = plan,
            .length = length};
  }
};

inline MulticastPlan plan_of(MulticastExchange exchange) {
  auto plan = MulticastPlan::prepare(std::move(exchange));
  VEXA_INVARIANT(plan.has_value(), "test plan prepares");
  return *std::move(plan);
}

// A point-to-point transfer with its receiver's source filled in.
inline MulticastPlan point_to_point_plan(const Topology &topology, std::uint16_t sender,
                                         std::uint16_t receiver, std::uint32_t words) {
  const auto exchange = topology.point_to_point(sender, receiver, words);
  VEXA_INVARIANT(exchange.has_value(), "test point-to-point assembles");
  const auto row = finalize_point_receiver(exchange->receiver, *topology.physical(sender));
  VEXA_INVARIANT(row.has_value(), "test point receiver finalizes");
  return plan_of(MulticastExchange{{*row}, exchange->sender_row});
}

// A multicast (64-bit when `paired`) with one destination address per
// receiver patched into its row.
inline MulticastPlan multicast_plan(const Topology &topology, std::uint16_t sender,
                                    std::span<const std::uint16_t> receivers, std::uint32_t items,
                                    std::span<const std::uint32_t> addresses, bool paired) {
  auto exchange = paired ? topology.paired_multicast(sender, receivers, items)
                         : topology.multicast(sender, receivers, items, 0);
  VEXA_INVARIANT(exchange.has_value(), "test multicast assembles");
  for (std::size_t i = 0; i < receivers.size(); ++i)
    VEXA_INVARIANT(patch_receive_address(exchange->receiver_rows[i], addresses[i]).has_value(),
                   "test receive address patches");
  return plan_of(*std::move(exchange));
}

// A transfer that only sends: `delay` cycles, then `words` (1-64) words.
inline MulticastPlan send_only_plan(std::uint32_t delay, std::uint32_t words) {
  InstructionRow row{};
  std::size_t i = 0;
  row[i++] = layout::phase_entry_sync;
  if (delay > 0)
    row[i++] = delay_word(delay);
  row[i++] = explicit_send_word(words, 0, 1);
  row[i] = layout::return_word;
  return plan_of(MulticastExchange{{}, row});
}

} // namespace vexa_exchange::test
