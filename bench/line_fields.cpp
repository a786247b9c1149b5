// Rendering typed fields as a text line or a JSON object. Durations use one
// format in both, three decimals, which is also a valid JSON number.
#include "bench/line_fields.hpp"

#include <iterator>

#include "bench/json_text.hpp"

namespace replaykit {
namespace {

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
// Spelled out for compilers without deduction for aggregates (clang 16).
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

std::string text_line(std::string_view prefix, const LineFields &fields) {
  std::string line(prefix);
  auto out = std::back_inserter(line);
  for (const Field &field : fields) {
    if (!line.empty())
      line += ' ';
    fmt::format_to(out, "{}=", field.key);
    std::visit(Overloaded{[&](std::uint64_t value) { fmt::format_to(out, "{}", value); },
                          [&](Milliseconds value) { fmt::format_to(out, "{:.3f}", value.value); },
                          [&](bool value) { fmt::format_to(out, "{}", value); },
                          [&](const std::string &value) { line += value; }},
               field.value);
  }
  line += '\n';
  return line;
}

void append_json_object(fmt::memory_buffer &out, const LineFields &fields) {
  auto it = fmt::appender(out);
  fmt::format_to(it, "{{");
  bool first = true;
  for (const Field &field : fields) {
    fmt::format_to(it, "{}\"{}\":", first ? "" : ",", field.key);
    first = false;
    std::visit(
        Overloaded{[&](std::uint64_t value) { fmt::format_to(it, "{}", value); },
                   [&](Milliseconds value) { fmt::format_to(it, "{:.3f}", value.value); },
                   [&](bool value) { fmt::format_to(it, "{}", value); },
                   [&](const std::string &value) { fmt::format_to(it, "{}", json_string(value)); }},
        field.value);
  }
  fmt::format_to(it, "}}");
}

} // namespace replaykit
