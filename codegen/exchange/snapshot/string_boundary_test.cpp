#include "codegen/exchange/snapshot/string_boundary.hpp"

#include <gtest/gtest.h>

namespace vexa_codegen::exchange::json {
namespace {

TEST(StringClosedPrefix, EndsBeforeTheStringLeftOpen) {
  struct Case {
    std::string_view text;
    std::size_t prefix;
  };
  const Case cases[] = {
      {"", 0},
      {R"({"tile":1,"address":2})", 22},
      {R"({"tile":1,"addr)", 10},
      {R"({"note":"]},{)", 8},
      {R"({"note":"]},{"},)", 16},
      // An escaped quote neither opens nor closes a string.
      {R"({"note":"say \"hi)", 8},
      {R"({"note":"say \"hi\"")", 20},
      // An escaped backslash does not escape the quote after it.
      {R"({"note":"dir\\")", 15},
      {R"({"note":"dir\\\")", 8},
      // A backslash as the last byte escapes whatever follows the cut.
      {R"({"note":"a\)", 8},
  };
  for (const auto &c : cases)
    EXPECT_EQ(string_closed_prefix(c.text), c.prefix) << c.text;
}

} // namespace
} // namespace vexa_codegen::exchange::json
