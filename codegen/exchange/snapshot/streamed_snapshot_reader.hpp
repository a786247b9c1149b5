// Reads a snapshot file through a bounded window, so that neither the file's
// text nor the parser's index over it is ever held whole: the snapshot's and
// phases' own fields are scanned directly, and each phase's transfers are
// read a window of whole transfers at a time (those in the plain form by
// PlainTransferReader, the others by the On-Demand reader) and the window's
// text dropped.
//
// It vouches only for snapshots it reads completely. Anything it does not
// take in its stride — an error anywhere, a record given as an array, an
// unknown or escaped key at the snapshot or phase level, a number not
// written as a plain decimal — stops it, and the caller reads the text whole
// instead, which yields the snapshot or the exact error with its position.
#pragma once

#include <cstddef>
#include <expected>

#include "codegen/exchange/snapshot/snapshot.hpp"

namespace vexa_codegen::exchange {

// Why the windowed reader stopped without a snapshot.
struct StreamedReadStop {
  enum class Reason {
    NeedsWholeText, // the text must be read whole to be judged
    ReadFailed,     // reading the file failed: `error_number` is the errno value
  };
  Reason reason;
  int error_number = 0;
};

// Reads from the current offset of `fd` to the end of the file, holding
// about `window_bytes` of text at a time.
std::expected<ExchangeScheduleSnapshot, StreamedReadStop>
read_streamed_snapshot(int fd, std::size_t window_bytes);

} // namespace vexa_codegen::exchange
