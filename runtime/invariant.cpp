// Reports a broken internal invariant and stops the process.
#include "runtime/invariant.hpp"

#include <cstdio>
#include <cstdlib>

namespace vexa_runtime {

void invariant_failed(const char *name, const char *file, int line) {
  std::fprintf(stderr, "internal invariant failed: %s (%s:%d)\n", name, file, line);
  std::fflush(stderr);
  std::abort();
}

} // namespace vexa_runtime
