// The portfolio's hook for a progress display.
#pragma once

#include <functional>
#include <string_view>

namespace vexa_codegen::exchange {

// Told the name of the production run ("production") and of each candidate
// as it starts. It is called on the worker thread that runs it, so it must be
// safe to call from several threads at once, and cheap, since it runs inside
// the timed run; the name lives only for the call.
using CandidateObserver = std::function<void(std::string_view name)>;

} // namespace vexa_codegen::exchange
