// How a fuzz target reports a broken property: the property's text on
// standard error, then an abort, which libFuzzer records as a crash and saves
// the input for.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace replaykit_fuzz {

[[noreturn]] inline void fuzz_failure(std::string_view what) {
  std::fprintf(stderr, "fuzz property broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

inline void require(bool holds, std::string_view what) {
  if (!holds) [[unlikely]]
    fuzz_failure(what);
}

} // namespace replaykit_fuzz
