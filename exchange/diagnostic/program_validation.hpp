// Checking an encoded tile program against the schedule it was built from.
// The phase program builder runs these checks on every program it finishes:
// the decoded program must last exactly the tile's horizon, contain only
// known instructions, apply exactly the scheduled receive controls at their
// cycles, and send exactly during the scheduled messages.
#pragma once

#include <cstdint>
#include <span>

#include "exchange/chunked.hpp"
#include "exchange/exchange_error.hpp"
#include "exchange/words/receive_event.hpp"
#include "exchange/words/scheduled_sender_row.hpp"

namespace vexa_exchange::diagnostic {

// The checks, in order; the first failure is returned. `tile` only names the
// tile in the debug event logged when the receive controls differ.
ExchangeResult<void> validate_program_words(std::uint16_t tile, std::uint32_t horizon,
                                            const Chunked<ReceiveEvent> &events,
                                            const Chunked<ScheduledSenderRow> &messages,
                                            std::span<const std::uint32_t> words);

} // namespace vexa_exchange::diagnostic
