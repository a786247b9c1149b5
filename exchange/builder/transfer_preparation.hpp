// Preparing a placement: the new schedules of the tiles a transfer touches,
// built on copies so that the builder's own schedules stay as they are until
// the placement is committed. The offset search prepares with encoding checks
// to prove a candidate encodable and keeps the result staged; the append
// commits a staged preparation when it is asked for exactly the same
// placement, and otherwise prepares again without the checks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "exchange/builder/multicast_plan.hpp"
#include "exchange/builder/tile_program_schedule.hpp"
#include "exchange/exchange_error.hpp"
#include "exchange/words/instruction_row.hpp"

namespace vexa_exchange {

// The new schedules of the affected tiles: the sender first, then each
// receiver that is not the sender, in receiver order.
struct PreparedTransfer {
  std::vector<std::pair<std::uint16_t, TileProgramSchedule>> schedules;

  // The prepared schedule of `tile`, if the transfer touches it.
  TileProgramSchedule *find(std::uint16_t tile);
};

// The last placement the search proved encodable, with what identifies it.
struct StagedTransfer {
  std::vector<std::uint16_t> receivers;
  std::vector<InstructionRow> receiver_rows;
  InstructionRow sender_row{};
  std::uint16_t sender = 0;
  PreparedTransfer prepared;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;

  // Whether this is the placement of exactly these rows at this offset.
  bool matches(std::uint16_t sender, std::span<const std::uint16_t> receivers,
               const MulticastPlan &plan, std::uint32_t offset, std::uint32_t length) const;
};

enum class EncodingCheck : bool { Skip, Encode };

// Places the transfer on copies of the sender's and receivers' schedules.
// With `EncodingCheck::Encode` every copy is encoded after its change (and
// the current schedules first, so the copies resume from their encodings);
// any encoding error is returned.
ExchangeResult<PreparedTransfer>
prepare_transfer_at(std::span<const TileProgramSchedule> tiles, std::uint16_t sender,
                    std::span<const std::uint16_t> receivers, const MulticastPlan &plan,
                    std::uint32_t offset, std::uint32_t length, EncodingCheck check);

// The checks every builder entry point makes first: one receiver per
// receiver row ("receiver row count"), and a sender inside the phase.
ExchangeResult<void> check_transfer_shape(std::size_t tile_count, std::uint16_t sender,
                                          std::span<const std::uint16_t> receivers,
                                          const MulticastPlan &plan);

} // namespace vexa_exchange
