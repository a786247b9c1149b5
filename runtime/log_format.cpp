// Rendering of log events. Strings are escaped the JSON way in both formats,
// so a text field value that holds spaces, quotes or newlines still reads back
// as one value on one line.
#include "runtime/log_format.hpp"

#include "runtime/quoted_text.hpp"

#include <cmath>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

namespace vexa_runtime {

namespace {

// Writes one value by its variant alternative; strings are quoted through append_quoted in both
// formats, numbers and booleans go in bare.
void append_value(LogFormat format, const LogField &field, std::string &out) {
  struct Visitor {
    LogFormat format;
    std::string &out;
    void operator()(bool value) const { out += value ? "true" : "false"; }
    void operator()(std::int64_t value) const {
      fmt::format_to(std::back_inserter(out), "{}", value);
    }
    void operator()(std::uint64_t value) const {
      fmt::format_to(std::back_inserter(out), "{}", value);
    }
    // Everything else uses fmt's shortest round-trip form, such as 0.25, and in text an infinity
    // prints as inf.
    void operator()(double value) const {
      // JSON has no spelling for infinities and NaN.
      if (format == LogFormat::Json && !std::isfinite(value))
        out += "null";
      else
        fmt::format_to(std::back_inserter(out), "{}", value);
    }
    void operator()(const std::string &value) const { append_quoted(value, out); }
  };
  std::visit(Visitor{format, out}, field.value);
}

void render_text(LogLevel level, std::string_view target, std::string_view message,
                 std::span<const LogField> fields, std::string &out) {
  // The level name is right-aligned in five columns, so "INFO" becomes " INFO" and every target
  // starts at the same column.
  fmt::format_to(std::back_inserter(out), "{:>5} {}: {}", log_level_name(level), target, message);
  for (const LogField &field : fields) {
    out.push_back(' ');
    // The name goes in as given, unescaped, while a string value is quoted.
    out += field.name;
    out.push_back('=');
    append_value(LogFormat::Text, field, out);
  }
}

void render_json(LogLevel level, std::string_view target, std::string_view message,
                 std::span<const LogField> fields, std::string &out) {
  out += "\"level\":";
  append_quoted(log_level_name(level), out);
  out += ",\"target\":";
  append_quoted(target, out);
  out += ",\"message\":";
  append_quoted(message, out);
  out += ",\"fields\":{";
  // Commas go between members only, so no fields gives an empty "fields":{} object.
  bool first = true;
  for (const LogField &field : fields) {
    if (!first)
      out.push_back(',');
    first = false;
    append_quoted(field.name, out);
    out.push_back(':');
    append_value(LogFormat::Json, field, out);
  }
  // The first brace closes "fields", the second the event object whose opening the caller wrote
  // with the time stamp.
  out += "}}";
}

} // namespace

LogFormat log_format_from(const char *value) {
  // The null test comes first because strcmp needs a valid string; the match is exact and
  // case-sensitive, so "JSON" gives text.
  return value != nullptr && std::strcmp(value, "json") == 0 ? LogFormat::Json : LogFormat::Text;
}

std::string_view log_level_name(LogLevel level) {
  switch (level) {
  case LogLevel::Off:
    return "OFF";
  case LogLevel::Error:
    return "ERROR";
  case LogLevel::Warn:
    return "WARN";
  case LogLevel::Info:
    return "INFO";
  case LogLevel::Debug:
    return "DEBUG";
  case LogLevel::Trace:
    return "TRACE";
  }
  // Reached only by a value outside the enumerators, which is named as the most verbose level.
  return "TRACE";
}

void render_log_event(LogFormat format, LogLevel level, std::string_view target,
                      std::string_view message, std::span<const LogField> fields,
                      std::string &out) {
  if (format == LogFormat::Json)
    render_json(level, target, message, fields, out);
  else
    render_text(level, target, message, fields, out);
}

} // namespace vexa_runtime
