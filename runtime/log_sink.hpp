// A log sink: a filter, an output format and an spdlog logger that stamps each
// event with its UTC time and writes it as one line to a C stream. The bench
// installs one sink writing to standard output (runtime/tracing.hpp), the same
// stream as its report lines, so log and report lines appear in program order.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>

#include "runtime/log.hpp"
#include "runtime/log_filter.hpp"
#include "runtime/log_format.hpp"

namespace spdlog {
class logger;
}

namespace vexa_runtime {

class LogSink {
public:
  LogSink(LogFilter filter, LogFormat format, std::FILE *out);
  ~LogSink();
  LogSink(const LogSink &) = delete;
  LogSink &operator=(const LogSink &) = delete;

  const LogFilter &filter() const { return filter_; }

  // Writes the event if the filter lets it through. Never throws; failures
  // are reported on standard error.
  void emit(LogLevel level, std::string_view target, std::string_view message,
            std::span<const LogField> fields);
  // The same for an event emitted earlier, stamped with `time`.
  void emit(std::chrono::system_clock::time_point time, LogLevel level, std::string_view target,
            std::string_view message, std::span<const LogField> fields);

private:
  LogFilter filter_;
  LogFormat format_;
  std::shared_ptr<spdlog::logger> logger_;
};

// Makes `sink` the process-wide sink behind VEXA_EVENT. Returns false and
// drops `sink` when a sink is already installed.
bool install_log_sink(std::unique_ptr<LogSink> sink);

} // namespace vexa_runtime
