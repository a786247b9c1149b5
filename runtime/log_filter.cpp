// Directive parsing and target matching for the log filter. Targets are module
// paths: identifiers joined by "::". Matching is by whole path segments, so
// "vexa_exchange" covers "vexa_exchange::diagnostic" but not
// "vexa_exchangeX".
#include "runtime/log_filter.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vexa_runtime {

namespace {

// Strips spaces, tabs and line breaks from both ends only; a blank inside, as in "vexa exchange",
// stays so the path check rejects it.
std::string_view trim(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && is_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_space(text.back()))
    text.remove_suffix(1);
  return text;
}

// One path segment: a letter or underscore, then letters, digits or underscores; empty text fails,
// so "1abc" and an empty segment are refused.
bool is_identifier(std::string_view text) {
  if (text.empty())
    return false;
  const auto is_start = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  const auto is_part = [&](char c) { return is_start(c) || (c >= '0' && c <= '9'); };
  return is_start(text.front()) && std::all_of(text.begin() + 1, text.end(), is_part);
}

// Splits at each "::" and checks every segment; a trailing or tripled separator leaves an empty or
// colon-led segment, so "a::" and "a:::x" fail.
bool is_module_path(std::string_view text) {
  while (true) {
    const std::size_t separator = text.find("::");
    if (!is_identifier(text.substr(0, separator)))
      return false;
    if (separator == std::string_view::npos)
      return true;
    text.remove_prefix(separator + 2);
  }
}

// A prefix match that must end at a segment boundary: for "vexa_codegenx" the rest "x" does not
// start with "::", so "vexa_codegen" does not cover it.
bool covers(std::string_view directive_target, std::string_view target) {
  return target.starts_with(directive_target) &&
         (target.size() == directive_target.size() ||
          target.substr(directive_target.size()).starts_with("::"));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the first argument is lowered, so the second must already be lower-case, as every name in
// the level table is.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == y; });
}

} // namespace

std::optional<LogLevel> parse_log_level(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, LogLevel>, 6> names{{
      {"off", LogLevel::Off},
      {"error", LogLevel::Error},
      {"warn", LogLevel::Warn},
      {"info", LogLevel::Info},
      {"debug", LogLevel::Debug},
      {"trace", LogLevel::Trace},
  }};
  for (const auto &[name, level] : names)
    if (equals_ignoring_case(text, name))
      return level;
  return std::nullopt;
}

LogFilter::LogFilter(LogLevel level) : default_level_(level) {}

void LogFilter::add(std::string_view target, LogLevel level) {
  // A later directive for the same target replaces the earlier one.
  const auto same = std::find_if(directives_.begin(), directives_.end(),
                                 [&](const Directive &d) { return d.target == target; });
  if (same != directives_.end()) {
    same->level = level;
    return;
  }
  // Inserts before the first strictly shorter target to keep the list longest first: adding
  // "vexa_codegen" after "vexa_codegen::exchange::order" places it behind, so level_for meets the
  // longer one first.
  const auto position =
      std::find_if(directives_.begin(), directives_.end(),
                   [&](const Directive &d) { return d.target.size() < target.size(); });
  directives_.insert(position, Directive{std::string(target), level});
}

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
  LogFilter filter;
  while (true) {
    const std::size_t comma = text.find(',');
    // An empty item, as from " , ,", is skipped rather than refused.
    const std::string_view item = trim(text.substr(0, comma));
    if (!item.empty()) {
      const std::size_t equals = item.find('=');
      if (equals == std::string_view::npos) {
        const auto level = parse_log_level(item);
        if (!level)
          return std::nullopt;
        // A later bare level replaces an earlier default.
        filter.default_level_ = *level;
      } else {
        const std::string_view target = trim(item.substr(0, equals));
        // Everything after the first '=' is the level, so "a=b=c" fails on the level text "b=c".
        const auto level = parse_log_level(trim(item.substr(equals + 1)));
        if (!is_module_path(target) || !level)
          return std::nullopt;
        filter.add(target, *level);
      }
    }
    if (comma == std::string_view::npos)
      return filter;
    text.remove_prefix(comma + 1);
  }
}

// The first covering directive is the longest by the list's order; with none, the bare level or
// Error applies.
LogLevel LogFilter::level_for(std::string_view target) const {
  for (const Directive &directive : directives_)
    if (covers(directive.target, target))
      return directive.level;
  return default_level_;
}

bool LogFilter::enabled(LogLevel level, std::string_view target) const {
  return level != LogLevel::Off && level <= level_for(target);
}

// The highest level over the default and every directive, so an event above it can be refused
// without matching any path.
LogLevel LogFilter::most_verbose_level() const {
  LogLevel most = default_level_;
  for (const Directive &directive : directives_)
    most = std::max(most, directive.level);
  return most;
}

} // namespace vexa_runtime
