// Filter directives: levels, target paths matched by whole segments, the
// longest match deciding, and the texts that cannot be read as a filter.
#include "runtime/log_filter.hpp"

#include <gtest/gtest.h>

#include <array>

namespace vexa_runtime {
namespace {

struct Case {
  std::string_view filter;
  std::string_view target;
  LogLevel level;
  bool enabled;
};

TEST(LogFilter, DirectivesSelectEvents) {
  constexpr std::array<Case, 19> cases{{
      {"info", "vexa_exchange", LogLevel::Info, true},
      {"info", "vexa_exchange", LogLevel::Debug, false},
      {"INFO", "vexa_exchange", LogLevel::Warn, true},
      {"trace", "vexa_codegen::exchange::order", LogLevel::Trace, true},
      {"off", "vexa_exchange", LogLevel::Error, false},
      // An empty filter has no directive of its own: errors only.
      {"", "vexa_exchange", LogLevel::Error, true},
      {"", "vexa_exchange", LogLevel::Warn, false},
      // A target covers itself and every path below it, by whole segments.
      {"vexa_codegen=debug", "vexa_codegen", LogLevel::Debug, true},
      {"vexa_codegen=debug", "vexa_codegen::exchange::order", LogLevel::Debug, true},
      {"vexa_codegen=debug", "vexa_codegenx", LogLevel::Debug, false},
      {"vexa_codegen=debug", "vexa_exchange", LogLevel::Debug, false},
      {"vexa_codegen::exchange=trace", "vexa_codegen", LogLevel::Debug, false},
      // The longest matching target wins, whatever the directive order.
      {"vexa_codegen::exchange::order=warn,vexa_codegen=trace", "vexa_codegen::exchange::order",
       LogLevel::Info, false},
      {"vexa_codegen=trace,vexa_codegen::exchange::order=warn", "vexa_codegen::exchange::order",
       LogLevel::Info, false},
      {"vexa_codegen=trace,vexa_codegen::exchange::order=warn", "vexa_codegen::exchange::reuse",
       LogLevel::Trace, true},
      {"debug,vexa_exchange=off", "vexa_exchange::diagnostic", LogLevel::Error, false},
      {"debug,vexa_exchange=off", "vexa_codegen", LogLevel::Debug, true},
      // Blanks around items and empty items are ignored; a later directive for
      // the same target replaces an earlier one.
      {" vexa_exchange = debug , ,", "vexa_exchange", LogLevel::Debug, true},
      {"vexa_exchange=trace,vexa_exchange=error", "vexa_exchange", LogLevel::Warn, false},
  }};
  for (const Case &c : cases) {
    const auto filter = LogFilter::parse(c.filter);
    ASSERT_TRUE(filter.has_value()) << c.filter;
    EXPECT_EQ(filter->enabled(c.level, c.target), c.enabled)
        << "filter \"" << c.filter << "\" target " << c.target << " level "
        << static_cast<int>(c.level);
  }
}

TEST(LogFilter, UnreadableDirectivesRejectTheWholeFilter) {
  for (const std::string_view text :
       {"verbose", "debug,loud", "vexa_exchange=", "=debug", "vexa_exchange=loud",
        "vexa exchange=debug", "vexa_exchange:::x=debug", "vexa_exchange::=debug", "1abc=info",
        "vexa_exchange", "a=b=c", "\xff"}) {
    EXPECT_FALSE(LogFilter::parse(text).has_value()) << text;
  }
}

TEST(LogFilter, MostVerboseLevelBoundsEveryTarget) {
  EXPECT_EQ(LogFilter::parse("")->most_verbose_level(), LogLevel::Error);
  EXPECT_EQ(LogFilter::parse("warn,vexa_exchange=trace")->most_verbose_level(), LogLevel::Trace);
  EXPECT_EQ(LogFilter::parse("debug,vexa_exchange=info")->most_verbose_level(), LogLevel::Debug);
  EXPECT_EQ(LogFilter(LogLevel::Info).most_verbose_level(), LogLevel::Info);
}

} // namespace
} // namespace vexa_runtime
