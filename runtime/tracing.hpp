// Log set-up for programs: installs the process-wide log sink on standard
// output, configured from the environment. The bench calls it only when the
// log-filter variable VEXA_LOG is present; without a sink every event is
// discarded.
#pragma once

#include <cstdio>

namespace vexa_runtime {

// Reads VEXA_LOG (the filter; an unreadable value gives "info", an absent or
// empty one lets errors through) and VEXA_LOG_FORMAT (exactly "json" selects
// JSON lines, anything else text lines) and installs a sink writing to
// standard output. A second call, or any failure, leaves logging as it was;
// nothing here stops the run.
void init_tracing();

// The same, with the sink writing to `out` instead: the bench passes the
// stream its report lines go to when that is not standard output itself.
void init_tracing(std::FILE *out);

} // namespace vexa_runtime
