// The rules a transfer's placement must satisfy on the tiles it touches, as
// queries over one tile's schedule. Messages and events are kept ordered by
// time, so every query is a binary search over the chunked sequences plus a
// look at a neighbour or two; the offset search asks them at every candidate
// offset and must stay cheap next to the encoding proof.
//
// A new message may not overlap the tile's messages and may not start where
// the tile applies a control (that cycle or the one before it: the initial
// send cannot also carry a control). A reserved tile (the partner of a 64-bit
// send) may not be sending. A receive may not start its stream or payload
// before the tile's previous receive has finished them, and its controls may
// not land where the tile already applies controls or starts a message,
// except where the new receive takes over a control of the previous one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "exchange/builder/tile_program_schedule.hpp"
#include "exchange/exchange_error.hpp"
#include "exchange/fabric/receive_row_timing.hpp"
#include "exchange/fabric/receive_window.hpp"

namespace vexa_exchange {

// Index of the first message ending after `cycle`. Messages never overlap, so
// their ends are ordered like their starts.
std::size_t first_message_ending_after(const TileProgramSchedule &tile, std::uint32_t cycle);

// Index of the first message at or after `index` (which must name one) that
// is followed by at least `length` idle cycles: the end of the run of
// messages too close together for a payload of that length to fit between.
std::size_t end_of_busy_run(const TileProgramSchedule &tile, std::size_t index,
                            std::uint32_t length);

// Index of the first message starting after `cycle`: where a message starting
// at `cycle` is inserted.
std::size_t first_message_starting_after(const TileProgramSchedule &tile, std::uint32_t cycle);

// Index of the first event at or after `cycle`, and of the first after it.
std::size_t first_receive_at_or_after(const TileProgramSchedule &tile, std::uint32_t cycle);
std::size_t first_receive_after(const TileProgramSchedule &tile, std::uint32_t cycle);

// Whether the tile applies a control at `start` or `start + 1`, where a
// message starting at `start` would have to carry it in its initial send.
bool control_at_send_start(const TileProgramSchedule &tile, std::uint32_t start);

// The earliest offset at which a reserved tile is free: its send floor and
// the end of its last message.
std::uint32_t reserved_tile_floor(const TileProgramSchedule &tile);

// The smallest offset at which a receiver row does not start its stream or
// payload before the tile's previous receive finished them (0 without one).
// Fails "receive source timing" or "receive pointer event" when the row has
// no stream start or no pointer to compare.
ExchangeResult<std::uint32_t> receive_continuation_floor(const ReceiveRowTiming &row,
                                                         const std::optional<LastReceive> &last);

// Whether a receive window placed on the tile breaks an event rule: one of
// its controls lands in a cycle where the tile already applies a control it
// cannot share that cycle with, or at the start of one of the tile's messages
// or the cycle after.
bool window_collides(const TileProgramSchedule &tile, const ReceiveRowTiming &row,
                     const ScheduledReceiverWindow &window);

// The control the window takes over from the tile's previous receive, if it
// is `event`: the previous format end when the window continues the format,
// or the previous teardown where the new stream starts as the old one ends.
bool supersedes(const ReceiveRowTiming &row, const ScheduledReceiverWindow &window,
                const LastReceive &last, const ReceiveEvent &event);

} // namespace vexa_exchange
