// One tile's part of a phase as the builder has placed it so far: its
// outgoing messages and the incoming controls it must apply, both ordered by
// time, plus the summary of its latest receive and its send floor and horizon.
//
// The tile's encoded program is cached. Every change empties the cache; the
// encoding it held becomes the base of the next encoding, together with the
// lowest message and event indices changed since, so the encoder resumes from
// the last checkpoint before the first change instead of starting over.
// Copying a schedule shares the chunks of both sequences and both encodings,
// which is what makes trying a placement on a copy cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "exchange/builder/message_gaps.hpp"
#include "exchange/chunked.hpp"
#include "exchange/encoding/encoding.hpp"
#include "exchange/exchange_error.hpp"
#include "exchange/fabric/receive_window.hpp"
#include "exchange/words/receive_event.hpp"
#include "exchange/words/scheduled_sender_row.hpp"

namespace vexa_exchange {

class TileProgramSchedule {
public:
  using SharedEncoding = std::shared_ptr<const encoding::EncodedSchedule>;

  const Chunked<ScheduledSenderRow> &senders() const { return senders_; }
  // The idle gaps between the messages, indexed for the offset search.
  const MessageGaps &message_gaps() const { return message_gaps_; }
  const Chunked<ReceiveEvent> &receives() const { return receives_; }
  const std::optional<LastReceive> &last_receive() const { return last_receive_; }
  std::uint32_t send_floor() const { return send_floor_; }
  std::uint32_t horizon() const { return horizon_; }

  // The tile's program: the cached encoding, or a new one (resumed from the
  // base when there is one) that is then cached. Errors are returned and
  // nothing is cached.
  ExchangeResult<SharedEncoding> encoded() const;

  // Encoding state, for callers that check how an encoding will be resumed.
  const SharedEncoding &cached_encoding() const { return encoded_; }
  const SharedEncoding &base() const { return base_; }
  std::size_t dirty_senders() const { return dirty_senders_; }
  std::size_t dirty_receives() const { return dirty_receives_; }

  // Empties the cache. A filled cache becomes the base, with the watermarks
  // at the current sequence lengths (nothing changed yet); an empty cache
  // leaves base and watermarks as they are, so changes since the base are
  // not forgotten.
  void invalidate_encoding();

  // The changes below invalidate the encoding and lower the watermark of the
  // sequence they change to the index they change.
  void insert_sender(std::size_t index, const ScheduledSenderRow &row);
  void insert_receive(std::size_t index, const ReceiveEvent &event);
  ReceiveEvent remove_receive(std::size_t index);
  void raise_horizon(std::uint32_t cycle);

  // Neither changes the program, so neither touches the encoding.
  void raise_send_floor(std::uint32_t cycle);
  void set_last_receive(const LastReceive &last) { last_receive_ = last; }

private:
  Chunked<ScheduledSenderRow> senders_;
  MessageGaps message_gaps_;
  Chunked<ReceiveEvent> receives_;
  // Filled by `encoded`, which callers use on schedules they only read.
  mutable SharedEncoding encoded_;
  SharedEncoding base_;
  std::size_t dirty_senders_ = 0;
  std::size_t dirty_receives_ = 0;
  std::optional<LastReceive> last_receive_;
  std::uint32_t send_floor_ = 0;
  std::uint32_t horizon_ = 0;
};

} // namespace vexa_exchange
