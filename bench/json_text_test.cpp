// JSON string literals for any bytes a path may hold: escapes, UTF-8 kept,
// and malformed UTF-8 replaced so that the document still parses.
#include "bench/json_text.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

namespace replaykit {
namespace {

TEST(JsonString, EscapesKeepsUtf8AndReplacesMalformedBytes) {
  const std::string replacement = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain.json", "\"plain.json\""},
      {"a\"b\\c\n\x01", "\"a\\\"b\\\\c\\u000a\\u0001\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"bad \xFF end", "\"bad " + replacement + " end\""},
      {"cut \xE2\x82", "\"cut " + replacement + replacement + "\""},
      {"overlong \xC0\xAF", "\"overlong " + replacement + replacement + "\""},
      {"surrogate \xED\xA0\x80", "\"surrogate " + replacement + replacement + replacement + "\""},
      {"too high \xF4\x90\x80\x80",
       "\"too high " + replacement + replacement + replacement + replacement + "\""},
  };
  for (const auto &[text, expected] : cases) {
    const std::string literal = json_string(text);
    EXPECT_EQ(literal, expected) << text;
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(literal);
    std::string_view parsed;
    EXPECT_EQ(parser.parse(padded).get_string().get(parsed), simdjson::SUCCESS) << text;
  }
}

} // namespace
} // namespace replaykit
