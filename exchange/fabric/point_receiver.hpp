// The receiver half of a point-to-point exchange before its source is known.
// The topology builds it with a placeholder source in the XPIC control at the
// patch index; once the scheduler knows the physical id of the sending tile,
// `finalize_point_receiver` writes it in and yields the finished 9-word row.
#pragma once

#include <array>
#include <cstdint>

#include "exchange/exchange_error.hpp"
#include "exchange/words/instruction_row.hpp"

namespace vexa_exchange {

struct PointReceiver {
  std::uint32_t patch_index = 1;
  std::array<std::uint32_t, 8> words{};

  friend bool operator==(const PointReceiver &, const PointReceiver &) = default;
};

// The receiver row with bits 0-12 of the patch-indexed word set to
// `source_physical`, followed by a ninth word 0. A patch index of 8 or more,
// or a source id of 8192 or more, fails `Schedule`("point receiver patch
// index").
ExchangeResult<InstructionRow> finalize_point_receiver(const PointReceiver &receiver,
                                                       std::uint16_t source_physical);

} // namespace vexa_exchange
