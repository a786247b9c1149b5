// Which receive controls may share a cycle.
#include "exchange/receive_event.hpp"

namespace vexa_exchange {

namespace {

// Only a pointer may share a cycle, and only with a source or teardown control.
bool is_pointer_with_mux_control(const ReceiveEvent &pointer, const ReceiveEvent &mux) {
  return pointer.kind == ReceiveEventKind::Pointer &&
         (mux.kind == ReceiveEventKind::Source || mux.kind == ReceiveEventKind::Teardown);
}

} // namespace

// Checks both orders so the result does not depend on which event comes first.
bool compatible_simultaneous_controls(const ReceiveEvent &a, const ReceiveEvent &b) {
  return is_pointer_with_mux_control(a, b) || is_pointer_with_mux_control(b, a);
}

// Expects events sorted by time and groups runs of equal times, running i to size so the last run
// is checked; a run of three, two pointers, or a source with a teardown fails, and an empty span
// passes.
ExchangeResult<void> check_simultaneous_receive_controls(std::span<const ReceiveEvent> events) {
  const auto incompatible = ExchangeError::schedule("incompatible simultaneous receive controls");
  std::size_t group_start = 0;
  for (std::size_t i = 1; i <= events.size(); ++i) {
    if (i < events.size() && events[i].time == events[group_start].time)
      continue;
    const std::size_t size = i - group_start;
    if (size > 2)
      return std::unexpected(incompatible);
    if (size == 2 &&
        !compatible_simultaneous_controls(events[group_start], events[group_start + 1]))
      return std::unexpected(incompatible);
    group_start = i;
  }
  return {};
}

} // namespace vexa_exchange
