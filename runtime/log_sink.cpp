// The sink's spdlog side. spdlog's own console sinks ignore write errors, so
// the line is written by a small sink of ours that turns a short write into an
// spdlog error; the logger's error handler then reports it on standard error
// and the run goes on.
#include "runtime/log_sink.hpp"

#include <cerrno>
#include <string>

#include <spdlog/details/null_mutex.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

namespace vexa_runtime {

namespace {

class FileLineSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
  explicit FileLineSink(std::FILE *out) : out_(out) {}

protected:
  void sink_it_(const spdlog::details::log_msg &msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    if (std::fwrite(line.data(), 1, line.size(), out_) != line.size())
      spdlog::throw_spdlog_ex("cannot write log line", errno);
  }

  void flush_() override {
    if (std::fflush(out_) != 0)
      spdlog::throw_spdlog_ex("cannot flush log output", errno);
  }

private:
  std::FILE *out_;
};

// The time stamp in front of the rendered event: ISO 8601 in UTC with
// microseconds; in JSON it is the object's first member.
std::string pattern_for(LogFormat format) {
  const std::string time = "%Y-%m-%dT%H:%M:%S.%fZ";
  return format == LogFormat::Json ? "{\"timestamp\":\"" + time + "\",%v" : time + " %v";
}

spdlog::level::level_enum spdlog_level(LogLevel level) {
  switch (level) {
  case LogLevel::Off:
    return spdlog::level::off;
  case LogLevel::Error:
    return spdlog::level::err;
  case LogLevel::Warn:
    return spdlog::level::warn;
  case LogLevel::Info:
    return spdlog::level::info;
  case LogLevel::Debug:
    return spdlog::level::debug;
  case LogLevel::Trace:
    return spdlog::level::trace;
  }
  return spdlog::level::trace;
}

} // namespace

LogSink::LogSink(LogFilter filter, LogFormat format, std::FILE *out)
    : filter_(std::move(filter)), format_(format) {
  auto sink = std::make_shared<FileLineSink>(out);
  sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern_for(format),
                                                                  spdlog::pattern_time_type::utc));
  logger_ = std::make_shared<spdlog::logger>("vexa", std::move(sink));
  // Our filter decides; spdlog passes everything it is given.
  logger_->set_level(spdlog::level::trace);
}

LogSink::~LogSink() = default;

void LogSink::emit(LogLevel level, std::string_view target, std::string_view message,
                   std::span<const LogField> fields) {
  emit(spdlog::log_clock::now(), level, target, message, fields);
}

void LogSink::emit(std::chrono::system_clock::time_point time, LogLevel level,
                   std::string_view target, std::string_view message,
                   std::span<const LogField> fields) {
  if (!filter_.enabled(level, target))
    return;
  try {
    std::string body;
    render_log_event(format_, level, target, message, fields, body);
    // The logger catches its own failures and hands them to its error handler.
    logger_->log(time, spdlog::source_loc{}, spdlog_level(level),
                 spdlog::string_view_t(body.data(), body.size()));
  } catch (const std::exception &error) {
    std::fprintf(stderr, "log event dropped: %s\n", error.what());
  }
}

} // namespace vexa_runtime
