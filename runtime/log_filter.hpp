// The filter of the log sink, read from the log-filter environment variable:
// comma-separated directives, each a level ("error", "warn", "info", "debug",
// "trace", "off") or `target=level`. A target directive covers its own module
// path and every path below it ("vexa_codegen" covers
// "vexa_codegen::exchange::order"); the longest matching target decides, and
// a bare level is the directive for every target.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/log.hpp"

namespace vexa_runtime {

class LogFilter {
public:
  // Every target at `level`.
  explicit LogFilter(LogLevel level);

  // The filter the directives describe, or nothing when any directive cannot
  // be read. Empty items are skipped, so an empty text gives a filter with no
  // directive of its own; it lets through errors only.
  static std::optional<LogFilter> parse(std::string_view text);

  // The level that applies to `target`.
  LogLevel level_for(std::string_view target) const;
  bool enabled(LogLevel level, std::string_view target) const;
  // The most verbose level that any target can get.
  LogLevel most_verbose_level() const;

private:
  struct Directive {
    std::string target;
    LogLevel level;
  };

  LogFilter() = default;
  void add(std::string_view target, LogLevel level);

  // Longest target first, so the first match is the longest one.
  std::vector<Directive> directives_;
  LogLevel default_level_ = LogLevel::Error;
};

std::optional<LogLevel> parse_log_level(std::string_view text);

} // namespace vexa_runtime
