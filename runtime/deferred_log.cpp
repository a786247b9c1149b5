// Held events own copies of their target, message and field names, since the
// views an event is emitted with last only for the emitting call.
#include "runtime/deferred_log.hpp"

namespace vexa_runtime {

void DeferredLog::hold(LogLevel level, std::string_view target, std::string_view message,
                       std::span<const LogField> fields) {
  HeldEvent event{.time = std::chrono::system_clock::now(),
                  .level = level,
                  .target = std::string(target),
                  .message = std::string(message),
                  .fields = {}};
  event.fields.reserve(fields.size());
  for (const LogField &field : fields)
    event.fields.push_back({.name = std::string(field.name), .value = field.value});
  events_.push_back(std::move(event));
}

void DeferredLog::release() {
  std::vector<LogField> fields;
  for (const HeldEvent &event : events_) {
    fields.clear();
    for (const HeldField &field : event.fields)
      fields.push_back({.name = field.name, .value = field.value});
    emit_log_event_at(event.time, event.level, event.target, event.message, fields);
  }
  events_.clear();
}

DeferLogEvents::DeferLogEvents(DeferredLog &log) : previous_(detail::deferred_log) {
  detail::deferred_log = &log;
}

DeferLogEvents::~DeferLogEvents() { detail::deferred_log = previous_; }

} // namespace vexa_runtime
