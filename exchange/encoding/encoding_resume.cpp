// The checkpoint scan of a resumed encoding. It walks the base's checkpoints
// from the last unchanged one back, so an append at the end of a tile's
// history resumes right before the new words.
#include "exchange/encoding/encoding_resume.hpp"

#include <algorithm>

namespace vexa_exchange::encoding {

namespace {

// The cycle the record containing the checkpoint is lowered up to.
std::uint32_t record_boundary(const Checkpoint &checkpoint,
                              const Chunked<ScheduledSenderRow> &messages, std::uint32_t horizon) {
  return checkpoint.senders_done < messages.len() ? messages[checkpoint.senders_done].start
                                                  : horizon;
}

// The deadline a SENDPICP lowered as the checkpoint's last step gets now:
// just before the next event when that falls inside the record, else the
// record's boundary.
std::uint32_t pair_deadline(const Checkpoint &checkpoint, const Chunked<ReceiveEvent> &events,
                            std::uint32_t boundary) {
  if (checkpoint.events_done < events.len()) {
    const std::uint32_t next = events[checkpoint.events_done].time;
    if (next < boundary)
      return next == 0 ? 0 : next - 1;
  }
  return boundary;
}

bool still_valid(const Checkpoint &checkpoint, const EncodingBase &base,
                 const Chunked<ScheduledSenderRow> &messages, const Chunked<ReceiveEvent> &events,
                 std::uint32_t horizon) {
  if (checkpoint.senders_done > base.dirty_senders || checkpoint.events_done > base.dirty_receives)
    return false;
  // Unchanged prefixes cannot be longer than the current lists; a base from
  // another tile state would be a caller bug, so refuse it rather than read
  // past the end.
  if (checkpoint.senders_done > messages.len() || checkpoint.events_done > events.len())
    return false;
  const std::uint32_t boundary = record_boundary(checkpoint, messages, horizon);
  if (checkpoint.time > boundary)
    return false;
  if (checkpoint.events_done < events.len() &&
      events[checkpoint.events_done].time <= checkpoint.time)
    return false;
  if (checkpoint.events_done > 0 && events[checkpoint.events_done - 1].time >= boundary)
    return false;
  return !checkpoint.pair || checkpoint.deadline == pair_deadline(checkpoint, events, boundary);
}

} // namespace

std::size_t validation_start(const std::optional<EncodingBase> &base,
                             const Chunked<ReceiveEvent> &events) {
  if (!base)
    return 0;
  std::size_t start = std::min(base->dirty_receives, events.len());
  while (start > 0 && start < events.len() && events[start - 1].time == events[start].time)
    --start;
  return start;
}

std::optional<std::size_t> resume_checkpoint(const EncodingBase &base,
                                             const Chunked<ScheduledSenderRow> &messages,
                                             const Chunked<ReceiveEvent> &events,
                                             std::uint32_t horizon) {
  const Chunked<Checkpoint> &checkpoints = base.schedule->checkpoints;
  // Both counts only grow along the program, so the checkpoints before the
  // first change form a prefix; skip the rest without testing them.
  const auto unchanged = std::partition_point(
      checkpoints.begin(), checkpoints.end(), [&](const Checkpoint &checkpoint) {
        return checkpoint.senders_done <= base.dirty_senders &&
               checkpoint.events_done <= base.dirty_receives;
      });
  for (auto i = static_cast<std::size_t>(unchanged - checkpoints.begin()); i > 0; --i) {
    if (still_valid(checkpoints[i - 1], base, messages, events, horizon))
      return i - 1;
  }
  return std::nullopt;
}

} // namespace vexa_exchange::encoding
