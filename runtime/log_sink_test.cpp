// A sink writing to a temporary file: one line per passing event, the UTC time
// stamp in front, the filter applied, and a failed write reported without
// stopping the caller.
#include "runtime/log_sink.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace vexa_runtime {
namespace {

// Reads the whole temporary file back. The flush pushes out anything still buffered in the stream.
// The rewind moves the shared read/write position to the start, so each call returns the full
// text, including the second call made in a failure message.
std::string contents(std::FILE *file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, read);
  return text;
}

// Matches the sink's time stamp: a four-digit year, the time of day with exactly six fractional
// digits, and a literal Z for UTC.
const std::string time_stamp = R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z)";

TEST(LogSink, TextLinesPassTheFilter) {
  std::FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    // The filter passes warn and above, plus debug for the vexa_exchange target. Of the three
    // events, the expected text holds only the first and the third; the debug event under the
    // codegen target is dropped.
    LogSink sink(*LogFilter::parse("warn,vexa_exchange=debug"), LogFormat::Text, file);
    const std::vector<LogField> fields{field("tile", 7), field("words", 64u)};
    sink.emit(LogLevel::Debug, "vexa_exchange", "route chosen", fields);
    sink.emit(LogLevel::Debug, "vexa_codegen::exchange", "dropped", fields);
    sink.emit(LogLevel::Warn, "vexa_codegen::exchange", "kept", {});
  }
  // Checked after the sink's scope has closed and its logger is gone. In the expected text, WARN
  // carries a leading space so that it lines up with DEBUG.
  EXPECT_TRUE(std::regex_match(contents(file),
                               std::regex(time_stamp +
                                          " DEBUG vexa_exchange: route chosen "
                                          "tile=7 words=64\n" +
                                          time_stamp + "  WARN vexa_codegen::exchange: kept\n")))
      << contents(file);
  std::fclose(file);
}

TEST(LogSink, JsonLinesAreObjects) {
  std::FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    // With an info threshold, the debug event below is dropped, so exactly one JSON object line is
    // expected.
    LogSink sink(LogFilter(LogLevel::Info), LogFormat::Json, file);
    const std::vector<LogField> fields{field("phase", 3u)};
    sink.emit(LogLevel::Info, "vexa_codegen::exchange::reuse", "recipe replayed", fields);
    sink.emit(LogLevel::Debug, "vexa_codegen::exchange::reuse", "dropped", fields);
  }
  EXPECT_TRUE(std::regex_match(
      contents(file), std::regex(R"(\{"timestamp":")" + time_stamp +
                                 R"(","level":"INFO","target":"vexa_codegen::exchange::reuse",)"
                                 R"("message":"recipe replayed","fields":\{"phase":3\}\}\n)")))
      << contents(file);
  std::fclose(file);
}

TEST(LogSink, WriteFailureIsReportedNotThrown) {
  // A stream opened for reading refuses every write.
  std::FILE *file = std::fopen("/dev/null", "r");
  ASSERT_NE(file, nullptr);
  LogSink sink(LogFilter(LogLevel::Info), LogFormat::Text, file);
  testing::internal::CaptureStderr();
  // The stream is read-only, so the write falls short and FileLineSink raises an spdlog error. The
  // test requires that emit still returns normally and that the message reaches standard error.
  EXPECT_NO_THROW(sink.emit(LogLevel::Info, "vexa_exchange", "lost", {}));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write log line"),
            std::string::npos);
  std::fclose(file);
}

} // namespace
} // namespace vexa_runtime
