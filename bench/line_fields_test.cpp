// One set of fields, two renderings: the text line and the JSON object carry
// the same keys in the same order, and a duration reads the same in both.
#include "bench/line_fields.hpp"

#include <gtest/gtest.h>

namespace replaykit {
namespace {

const LineFields fields{
    {"phase", std::uint64_t{4294967295}},
    {"medianMs", Milliseconds{12.3456}},
    {"reused", false},
    {"snapshot", std::string("my \"runs\"\\a b.json")},
    {"zeroMs", Milliseconds{0}},
};

TEST(LineFields, TextLineJoinsKeyValuePairsAfterThePrefix) {
  EXPECT_EQ(text_line("", fields), "phase=4294967295 medianMs=12.346 reused=false "
                                   "snapshot=my \"runs\"\\a b.json zeroMs=0.000\n");
  EXPECT_EQ(text_line("slack", {{"tile", std::uint64_t{3}}}), "slack tile=3\n");
}

TEST(LineFields, JsonObjectTypesEveryValue) {
  fmt::memory_buffer out;
  append_json_object(out, fields);
  EXPECT_EQ(fmt::to_string(out), "{\"phase\":4294967295,\"medianMs\":12.346,\"reused\":false,"
                                 "\"snapshot\":\"my \\\"runs\\\"\\\\a b.json\",\"zeroMs\":0.000}");
  fmt::memory_buffer empty;
  append_json_object(empty, {});
  EXPECT_EQ(fmt::to_string(empty), "{}");
}

} // namespace
} // namespace replaykit
