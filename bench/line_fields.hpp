// A report line as typed key=value fields. Every key=value line the bench
// prints is built as a list of fields and then rendered either as its text
// line or as a JSON object (--json-out), so the two forms always carry the
// same keys, in the same order, with the same values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace replaykit {

// A duration, printed in milliseconds with exactly three decimals in both
// forms, so that the JSON number reads back to the text's value.
struct Milliseconds {
  double value = 0;
};

using FieldValue = std::variant<std::uint64_t, Milliseconds, bool, std::string>;

struct Field {
  std::string_view key;
  FieldValue value;
};

using LineFields = std::vector<Field>;

// "key=value" pairs separated by single spaces, after `prefix` and a space
// when `prefix` is not empty, ending in a line feed. Strings are written as
// they stand, flags as "true"/"false".
std::string text_line(std::string_view prefix, const LineFields &fields);

// The fields as one JSON object, keys in order: integers and durations as
// numbers, flags as booleans, strings as JSON strings.
void append_json_object(fmt::memory_buffer &out, const LineFields &fields);

} // namespace replaykit
