// Lowering a time-ordered list of receive events into instruction words.
//
// A single control becomes an XPIC or PIC control instruction that ends at the
// event's time; a coincident PIC/XPIC pair becomes one SENDPICP that starts a
// cycle before the events' time and sends nothing. Delays fill the gaps, and
// the lowered words reach the given horizon. The encoder lowers the events
// between outgoing messages this way (with SENDPICP alignment, recording a
// checkpoint per group through the observer), and the topology lowers a paired
// receiver's row this way (without alignment).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "exchange/exchange_error.hpp"
#include "exchange/words/receive_event.hpp"
#include "exchange/words/word_sink.hpp"

namespace vexa_exchange {

// Whether every SENDPICP must start at an even word index of the program.
enum class SendPicPairAlignment : bool { Free, EvenWordIndex };

// What one group of equal-time events left behind once lowered.
struct LoweredReceiveGroup {
  bool pair = false;           // the group was a pair lowered as one SENDPICP
  std::uint32_t deadline = 0;  // cycle the group's instruction may last until
  std::size_t events_done = 0; // events of the slice consumed, this group included
  std::uint32_t time = 0;      // cycle at which the next instruction starts
};

class ReceiveGroupObserver {
public:
  virtual void group_lowered(const LoweredReceiveGroup &group) = 0;

protected:
  ReceiveGroupObserver() = default;
  ReceiveGroupObserver(const ReceiveGroupObserver &) = default;
  ReceiveGroupObserver &operator=(const ReceiveGroupObserver &) = default;
  ~ReceiveGroupObserver() = default;
};

// Appends the words of `events` (sorted by time) to `sink`, starting at cycle
// `now`, and fills delays up to `horizon`; on success `now` is the horizon.
// Writes no `Return`. Groups of equal-time events must already have been
// checked with `check_simultaneous_receive_controls`. On failure the sink may
// hold a partial lowering and should be discarded.
ExchangeResult<void> lower_receive_events(WordSink &sink, std::uint32_t &now,
                                          std::span<const ReceiveEvent> events,
                                          std::uint32_t horizon, SendPicPairAlignment alignment,
                                          ReceiveGroupObserver *observer = nullptr);

} // namespace vexa_exchange
