// Where a re-encoding of a changed tile may pick up an earlier encoding.
//
// A checkpoint of the earlier (base) encoding stays valid when everything the
// words before it depended on is unchanged: the messages and events it had
// consumed, the cycle the lowered record it sits in runs to (the next
// message's start, or the tile horizon), and, after a SENDPICP, the deadline
// its length was computed from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "exchange/encoding/encoding.hpp"

namespace vexa_exchange::encoding {

// First event whose simultaneous-control groups must be checked again: the
// lowest changed event, moved back to the start of its group of equal times
// (0 without a base).
std::size_t validation_start(const std::optional<EncodingBase> &base,
                             const Chunked<ReceiveEvent> &events);

// Index of the latest checkpoint of `base` that the tile's current messages,
// events and horizon leave valid, or nothing.
std::optional<std::size_t> resume_checkpoint(const EncodingBase &base,
                                             const Chunked<ScheduledSenderRow> &messages,
                                             const Chunked<ReceiveEvent> &events,
                                             std::uint32_t horizon);

} // namespace vexa_exchange::encoding
