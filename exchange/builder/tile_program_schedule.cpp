// A tile's placed messages and controls, and its cached, resumable encoding.
#include "exchange/builder/tile_program_schedule.hpp"

#include <algorithm>
#include <utility>

namespace vexa_exchange {

// Any filled cache is returned as is. Otherwise a base, if present, is handed over with the lowest
// changed indices so that the encoder resumes from there.
ExchangeResult<TileProgramSchedule::SharedEncoding> TileProgramSchedule::encoded() const {
  if (encoded_)
    return encoded_;
  std::optional<encoding::EncodingBase> resume;
  if (base_)
    resume = encoding::EncodingBase{base_, dirty_senders_, dirty_receives_};
  auto program = encoding::build_scheduled_program(senders_, receives_, horizon_, resume);
  if (!program)
    return std::unexpected(program.error());
  // Only a successful encoding is stored. On failure the cache stays empty and the next call
  // encodes again.
  encoded_ = std::make_shared<const encoding::EncodedSchedule>(*std::move(program));
  return encoded_;
}

void TileProgramSchedule::invalidate_encoding() {
  if (!encoded_)
    return;
  // The filled cache becomes the base. The watermarks are set to the current lengths because
  // nothing has changed since that encoding.
  base_ = std::exchange(encoded_, nullptr);
  dirty_senders_ = senders_.len();
  dirty_receives_ = receives_.len();
}

void TileProgramSchedule::insert_sender(std::size_t index, const ScheduledSenderRow &row) {
  invalidate_encoding();
  // Taking the minimum keeps the lowest index changed since the base, across several changes.
  dirty_senders_ = std::min(dirty_senders_, index);
  senders_.insert(index, row);
  // The gap index is rebuilt from the insertion point onward, because every later message shifts
  // by one.
  message_gaps_.update_from(senders_, index);
}

void TileProgramSchedule::insert_receive(std::size_t index, const ReceiveEvent &event) {
  invalidate_encoding();
  dirty_receives_ = std::min(dirty_receives_, index);
  receives_.insert(index, event);
}

ReceiveEvent TileProgramSchedule::remove_receive(std::size_t index) {
  invalidate_encoding();
  dirty_receives_ = std::min(dirty_receives_, index);
  return receives_.remove(index);
}

void TileProgramSchedule::raise_horizon(std::uint32_t cycle) {
  // A horizon equal to or below the current one changes nothing, so the cache is kept.
  if (cycle <= horizon_)
    return;
  invalidate_encoding();
  horizon_ = cycle;
}

void TileProgramSchedule::raise_send_floor(std::uint32_t cycle) {
  send_floor_ = std::max(send_floor_, cycle);
}

} // namespace vexa_exchange
