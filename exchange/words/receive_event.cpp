// Which receive controls may share a cycle.
#include "exchange/words/receive_event.hpp"

namespace vexa_exchange {

namespace {

// `pointer` must be the unpaired PIC kind. PairedPointer and PairedFormat never match, and neither
// do the paired XPIC kinds as `mux`.
bool is_pointer_with_mux_control(const ReceiveEvent &pointer, const ReceiveEvent &mux) {
  return pointer.kind == ReceiveEventKind::Pointer &&
         (mux.kind == ReceiveEventKind::Source || mux.kind == ReceiveEventKind::Teardown);
}

} // namespace

// Both orders are tried, so argument order does not matter.
bool compatible_simultaneous_controls(const ReceiveEvent &a, const ReceiveEvent &b) {
  return is_pointer_with_mux_control(a, b) || is_pointer_with_mux_control(b, a);
}

} // namespace vexa_exchange
