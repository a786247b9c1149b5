// Log set-up for programs: installs the process-wide log sink on standard
// output, configured from the environment. The bench calls it only when the
// log-filter variable VEXA_LOG is present; without a sink every event is
// discarded.
#pragma once

namespace vexa_runtime {

// Reads VEXA_LOG (the filter; an unreadable value gives "info", an absent or
// empty one lets errors through) and VEXA_LOG_FORMAT (exactly "json" selects
// JSON lines, anything else text lines) and installs a sink writing to
// standard output. A second call, or any failure, leaves logging as it was;
// nothing here stops the run.
void init_tracing();

} // namespace vexa_runtime
