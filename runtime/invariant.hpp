// Always-on checks of internal invariants: conditions that validated input
// cannot break. A broken invariant is a bug in this program, not an error the
// caller can handle, so it names itself on standard error and aborts.
#pragma once

namespace vexa_runtime {

[[noreturn]] void invariant_failed(const char *name, const char *file, int line);

} // namespace vexa_runtime

#define VEXA_INVARIANT(condition, name)                                                            \
  do {                                                                                             \
    if (!(condition)) [[unlikely]]                                                                 \
      ::vexa_runtime::invariant_failed((name), __FILE__, __LINE__);                                \
  } while (false)
