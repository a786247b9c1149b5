// The two event renderings, exactly, including the escaping of strings and
// the JSON spelling of values JSON cannot hold.
#include "runtime/log_format.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vexa_runtime {
namespace {

// Uses a fixed target and message so each test differs only by format, level and fields.
std::string render(LogFormat format, LogLevel level, std::vector<LogField> fields) {
  std::string out;
  render_log_event(format, level, "vexa_exchange::diagnostic", "program rejected", fields, out);
  return out;
}

// One field per value kind: the uint16 widens to uint64, the int -3 to int64, and the string needs
// escaping for a quote, newline, tab and control character.
std::vector<LogField> sample_fields() {
  return {field("tile", std::uint16_t{1471}), field("delta", -3), field("paired", true),
          field("ratio", 0.25), field("reason", "say \"no\"\n\tthen\x01 stop")};
}

// The five-column level gives " WARN" with a leading blank, and the string comes out in JSON
// escaping even in text.
TEST(LogFormat, TextLine) {
  EXPECT_EQ(render(LogFormat::Text, LogLevel::Warn, sample_fields()),
            " WARN vexa_exchange::diagnostic: program rejected tile=1471 delta=-3 paired=true "
            "ratio=0.25 reason=\"say \\\"no\\\"\\n\\tthen\\u0001 stop\"");
  // Without fields the line ends right after the message.
  EXPECT_EQ(render(LogFormat::Text, LogLevel::Debug, {}),
            "DEBUG vexa_exchange::diagnostic: program rejected");
}

// Output starts at "level" with no opening brace, which the sink writes with the time stamp, and
// ends with two closing braces.
TEST(LogFormat, JsonMembers) {
  EXPECT_EQ(render(LogFormat::Json, LogLevel::Error, sample_fields()),
            "\"level\":\"ERROR\",\"target\":\"vexa_exchange::diagnostic\","
            "\"message\":\"program rejected\",\"fields\":{\"tile\":1471,\"delta\":-3,"
            "\"paired\":true,\"ratio\":0.25,\"reason\":\"say \\\"no\\\"\\n\\tthen\\u0001 stop\"}}");
  EXPECT_EQ(render(LogFormat::Json, LogLevel::Trace, {}),
            "\"level\":\"TRACE\",\"target\":\"vexa_exchange::diagnostic\","
            "\"message\":\"program rejected\",\"fields\":{}}");
}

TEST(LogFormat, NonFiniteNumbers) {
  const std::vector<LogField> fields{field("x", std::numeric_limits<double>::infinity()),
                                     field("y", std::numeric_limits<double>::quiet_NaN())};
  EXPECT_EQ(render(LogFormat::Text, LogLevel::Info, fields),
            " INFO vexa_exchange::diagnostic: program rejected x=inf y=nan");
  // JSON has no infinity or NaN, so both become null while text keeps inf and nan.
  EXPECT_EQ(render(LogFormat::Json, LogLevel::Info, fields),
            "\"level\":\"INFO\",\"target\":\"vexa_exchange::diagnostic\","
            "\"message\":\"program rejected\",\"fields\":{\"x\":null,\"y\":null}}");
}

TEST(LogFormat, OnlyExactJsonSelectsJson) {
  EXPECT_EQ(log_format_from("json"), LogFormat::Json);
  // Near misses by case, a trailing blank or other text all fall back to text.
  for (const char *value : {"JSON", "json ", "", "text", "\xff"})
    EXPECT_EQ(log_format_from(value), LogFormat::Text) << value;
  EXPECT_EQ(log_format_from(nullptr), LogFormat::Text);
}

TEST(LogFormat, FieldsKeepTheirKind) {
  EXPECT_EQ(std::get<std::uint64_t>(field("a", std::uint64_t{18446744073709551615u}).value),
            18446744073709551615u);
  // A signed int8 of -1 widens to int64 and keeps its sign instead of becoming a large unsigned
  // value.
  EXPECT_EQ(std::get<std::int64_t>(field("b", std::int8_t{-1}).value), -1);
  EXPECT_EQ(std::get<bool>(field("c", false).value), false);
  EXPECT_EQ(std::get<std::string>(field("d", std::string("owned")).value), "owned");
}

} // namespace
} // namespace vexa_runtime
