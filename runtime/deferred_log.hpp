// Events held back on a worker thread. Work that runs in parallel (the
// portfolio's candidates) would otherwise write its events in whatever order
// the threads happen to reach the sink; holding each task's events and
// releasing them in the tasks' fixed order afterwards gives the same lines in
// the same order whatever the number of threads, and writes every line from
// one thread. Each event keeps the time it was emitted at.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/log.hpp"

namespace vexa_runtime {

class DeferredLog {
public:
  // Keeps one event that passed the filter, copying everything it refers to.
  void hold(LogLevel level, std::string_view target, std::string_view message,
            std::span<const LogField> fields);

  // Writes the held events through the installed sink, in the order they
  // were held, and forgets them.
  void release();

  // Forgets the held events without writing them.
  void discard() { events_.clear(); }

  std::size_t size() const { return events_.size(); }

private:
  struct HeldField {
    std::string name;
    LogField::Value value;
  };
  struct HeldEvent {
    std::chrono::system_clock::time_point time;
    LogLevel level = LogLevel::Off;
    std::string target;
    std::string message;
    std::vector<HeldField> fields;
  };

  std::vector<HeldEvent> events_;
};

// While alive, every event the current thread emits goes into `log` instead
// of the sink; the thread's earlier destination comes back afterwards.
class DeferLogEvents {
public:
  explicit DeferLogEvents(DeferredLog &log);
  ~DeferLogEvents();
  DeferLogEvents(const DeferLogEvents &) = delete;
  DeferLogEvents &operator=(const DeferLogEvents &) = delete;

private:
  DeferredLog *previous_;
};

} // namespace vexa_runtime
