// Log capture for death tests. The sink is process-wide, so a test observes
// events in a child process that installs a sink of its own, runs the code
// and exits with a status the test expects. A "threadsafe" death test starts
// its child afresh, so no sink an earlier test installed is inherited.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

#include "runtime/invariant.hpp"
#include "runtime/log.hpp"
#include "runtime/log_filter.hpp"
#include "runtime/log_format.hpp"
#include "runtime/log_sink.hpp"

namespace vexa_runtime::test {

// Which events to capture, in which format, into which file.
struct LogCapture {
  std::string_view filter;
  LogFormat format = LogFormat::Text;
  std::FILE *into = stderr;
};

// Installs the sink `capture` describes; the process must have none yet.
inline void capture_logs(const LogCapture &capture) {
  auto filter = LogFilter::parse(capture.filter);
  VEXA_INVARIANT(filter.has_value(), "test log filter parses");
  const bool installed =
      install_log_sink(std::make_unique<LogSink>(*std::move(filter), capture.format, capture.into));
  VEXA_INVARIANT(installed, "no log sink installed before the capture");
}

} // namespace vexa_runtime::test
