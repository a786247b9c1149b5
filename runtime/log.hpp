// Structured log events: a level, a target naming the emitting module path
// (for example "vexa_codegen::exchange::order"), a message and named fields.
//
// Events are emitted with VEXA_EVENT, which asks the installed sink whether
// the event passes its filter before anything else happens: when the level is
// off everywhere that is a single comparison, and the fields are only built
// for events that pass. Without an installed sink (see runtime/tracing.hpp)
// every event is discarded.
//
//   VEXA_EVENT(vexa_runtime::LogLevel::Debug, "vexa_exchange", "route chosen",
//              vexa_runtime::field("tile", tile), vexa_runtime::field("hops", hops));
#pragma once

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace vexa_runtime {

// Ordered from least to most verbose; a filter level lets through every event
// at or below it.
enum class LogLevel : std::uint8_t {
  Off = 0,
  Error = 1,
  Warn = 2,
  Info = 3,
  Debug = 4,
  Trace = 5,
};

struct LogField {
  using Value = std::variant<bool, std::int64_t, std::uint64_t, double, std::string>;
  std::string_view name;
  Value value;
};

inline LogField field(std::string_view name, bool value) { return {name, value}; }

template <std::integral T>
requires(!std::same_as<T, bool>) LogField field(std::string_view name, T value) {
  if constexpr (std::signed_integral<T>)
    return {name, static_cast<std::int64_t>(value)};
  else
    return {name, static_cast<std::uint64_t>(value)};
}

template <std::floating_point T> LogField field(std::string_view name, T value) {
  return {name, static_cast<double>(value)};
}

inline LogField field(std::string_view name, std::string_view value) {
  return {name, std::string(value)};
}

inline LogField field(std::string_view name, const char *value) {
  return field(name, std::string_view(value));
}

class DeferredLog;

namespace detail {
// The most verbose level any directive of the installed filter enables, Off
// without a sink: the cheap first test of every event.
extern std::atomic<LogLevel> most_verbose_level;
bool target_enabled(LogLevel level, std::string_view target);
// Where the current thread's events go instead of the sink, if anywhere
// (see runtime/deferred_log.hpp).
extern thread_local DeferredLog *deferred_log;
} // namespace detail

// Whether an event at `level` under `target` would be written.
inline bool log_enabled(LogLevel level, std::string_view target) {
  return level <= detail::most_verbose_level.load(std::memory_order_relaxed) &&
         detail::target_enabled(level, target);
}

// Writes one event through the installed sink, if any, or holds it when the
// thread defers its events. Never throws: a failure to write is reported on
// standard error by the logging facility.
void emit_log_event(LogLevel level, std::string_view target, std::string_view message,
                    std::initializer_list<LogField> fields);

// Writes one event that was emitted at `time` through the installed sink.
void emit_log_event_at(std::chrono::system_clock::time_point time, LogLevel level,
                       std::string_view target, std::string_view message,
                       std::span<const LogField> fields);

} // namespace vexa_runtime

#define VEXA_EVENT(level, target, message, ...)                                                    \
  do {                                                                                             \
    if (::vexa_runtime::log_enabled((level), (target))) [[unlikely]]                               \
      ::vexa_runtime::emit_log_event((level), (target), (message), {__VA_ARGS__});                 \
  } while (false)
