// An index over the idle gaps between one tile's messages, so that the
// offset search can step over a whole run of back-to-back messages at once
// instead of one message at a time. The gap after message k is the cycles
// between its end and the next message's start; the last message is followed
// by an endless gap.
//
// The index is a tree of maxima with the chunks of the message sequence as
// its leaves' blocks: level 0 holds the widest gap after each chunk's
// messages, every higher level the widest of `fan_out` entries below it. A
// query scans at most one block per level on the way up and one on the way
// down. Copies share the tree, as tile schedules share their chunks, and a
// change to a shared tree first takes a private copy; trying a placement on
// a copied tile schedule then costs no more than before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "exchange/chunked.hpp"
#include "exchange/words/scheduled_sender_row.hpp"

namespace vexa_exchange {

class MessageGaps {
public:
  using Messages = Chunked<ScheduledSenderRow>;
  static constexpr std::size_t fan_out = Messages::chunk_size;

  // Brings the index up to date after `messages` changed at `index` and
  // after it (an insertion there shifts every later message).
  void update_from(const Messages &messages, std::size_t index);

  // The first message at or after `index` that is followed by a gap of at
  // least `length` cycles. `index` must name a message.
  std::size_t first_followed_by_gap(const Messages &messages, std::size_t index,
                                    std::uint32_t length) const;

private:
  // The first entry at or after `position` on `level` (one above the gaps
  // themselves for level 0) whose widest gap is at least `length`; the
  // sequence's length when there is none.
  std::size_t first_block_at_least(std::size_t level, std::size_t position,
                                   std::uint32_t length) const;

  // levels_[0][c]: the widest gap after a message of chunk c; levels_[l][b]:
  // the widest of levels_[l - 1][b * fan_out ..]. The top level has at most
  // `fan_out` entries.
  using Levels = std::vector<std::vector<std::uint32_t>>;
  std::shared_ptr<Levels> levels_ = std::make_shared<Levels>();
};

// Cycles between message `index`'s end and the next message's start; an
// endless gap after the last message.
std::uint32_t gap_after(const Chunked<ScheduledSenderRow> &messages, std::size_t index);

} // namespace vexa_exchange
