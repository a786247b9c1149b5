// The process-wide sink behind VEXA_EVENT. It is installed once, before any
// event is emitted, and lives until the process ends.
#include "runtime/log.hpp"

#include "runtime/deferred_log.hpp"
#include "runtime/log_sink.hpp"

namespace vexa_runtime {

namespace {

LogSink *installed_sink = nullptr;

} // namespace

namespace detail {

std::atomic<LogLevel> most_verbose_level{LogLevel::Off};

thread_local DeferredLog *deferred_log = nullptr;

bool target_enabled(LogLevel level, std::string_view target) {
  return installed_sink != nullptr && installed_sink->filter().enabled(level, target);
}

} // namespace detail

void emit_log_event(LogLevel level, std::string_view target, std::string_view message,
                    std::initializer_list<LogField> fields) {
  const std::span<const LogField> all(fields.begin(), fields.size());
  if (detail::deferred_log != nullptr)
    detail::deferred_log->hold(level, target, message, all);
  else if (installed_sink != nullptr)
    installed_sink->emit(level, target, message, all);
}

void emit_log_event_at(std::chrono::system_clock::time_point time, LogLevel level,
                       std::string_view target, std::string_view message,
                       std::span<const LogField> fields) {
  if (installed_sink != nullptr)
    installed_sink->emit(time, level, target, message, fields);
}

bool install_log_sink(std::unique_ptr<LogSink> sink) {
  if (installed_sink != nullptr)
    return false;
  // Deliberately never destroyed: events may still be emitted while static
  // objects are torn down at exit.
  installed_sink = sink.release();
  detail::most_verbose_level.store(installed_sink->filter().most_verbose_level(),
                                   std::memory_order_relaxed);
  return true;
}

} // namespace vexa_runtime
