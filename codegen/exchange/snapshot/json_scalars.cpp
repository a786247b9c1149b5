// Scalar reading and the wording of the snapshot reader's value errors.
#include "codegen/exchange/snapshot/json_scalars.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace vexa_codegen::exchange::json {
namespace {

// Empty text counts as no digits, so a token such as "-" or ".5", whose integer part is empty, is
// reported as an invalid number.
bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What an unexpected value is, in the wording of the reader's type errors.
std::string describe(od::value &value) {
  od::json_type type;
  // simdjson's get returns a nonzero error code on failure, so a true result here means the type
  // could not be read.
  if (value.type().get(type))
    return "a malformed value";
  switch (type) {
  case od::json_type::array:
    return "sequence";
  case od::json_type::object:
    return "map";
  case od::json_type::null:
    return "null";
  case od::json_type::boolean: {
    bool flag = false;
    if (value.get_bool().get(flag))
      return "a malformed value";
    return fmt::format("boolean `{}`", flag);
  }
  case od::json_type::string: {
    std::string_view text;
    if (value.get_string().get(text))
      return "a malformed string";
    return fmt::format("string \"{}\"", text);
  }
  case od::json_type::number: {
    return fmt::format("number `{}`", trim_token(value.raw_json_token()));
  }
  }
  // Reached only when the type is none of the six cases above.
  return "a value";
}

} // namespace

std::string syntax_error(simdjson::error_code code) { return simdjson::error_message(code); }

std::string_view trim_token(std::string_view token) {
  while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' ||
                            token.back() == '\t'))
    token.remove_suffix(1);
  return token;
}

std::string type_error(od::value &value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

Parsed<std::uint64_t> integer_from_token(std::string_view token, std::uint64_t maximum,
                                         std::string_view type_name) {
  // Only the integer part is checked here, so for "-0.5" the body is "0.5" and the part "0"
  // passes, while "012" fails on its leading zero.
  const bool negative = !token.empty() && token.front() == '-';
  std::string_view body = negative ? token.substr(1) : token;
  const std::size_t integer_end = body.find_first_of(".eE");
  const std::string_view integer_part = body.substr(0, integer_end);
  if (!all_digits(integer_part) || (integer_part.size() > 1 && integer_part.front() == '0'))
    return std::unexpected(fmt::format("invalid number `{}`", token));

  if (integer_end == std::string_view::npos) {
    // A plain integer with a minus sign is rejected as a value, even "-0". More than 20 digits,
    // the length of UINT64_MAX, cannot fit.
    if (negative || integer_part.size() > 20)
      return std::unexpected(
          fmt::format("invalid value: integer `{}`, expected {}", token, type_name));
    std::uint64_t value = 0;
    for (char c : integer_part) {
      const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
      // Tests value * 10 + digit > UINT64_MAX without computing it, so the sum never wraps.
      if (value > (UINT64_MAX - digit) / 10)
        return std::unexpected(
            fmt::format("invalid value: integer `{}`, expected {}", token, type_name));
      value = value * 10 + digit;
    }
    if (value > maximum)
      return std::unexpected(
          fmt::format("invalid value: integer `{}`, expected {}", token, type_name));
    return value;
  }

  // strtod needs a NUL-terminated string, and the view need not end in one.
  const std::string copy(token);
  char *end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // Any byte strtod did not consume makes the whole token invalid.
  if (end != copy.c_str() + copy.size())
    return std::unexpected(fmt::format("invalid number `{}`", token));
  // With maximum 65535, "1e3" gives 1000 and is accepted, while "2.5" and "-1.0" are rejected as
  // floating point.
  if (value < 0 || value > static_cast<double>(maximum) || std::floor(value) != value)
    return std::unexpected(
        fmt::format("invalid type: floating point `{}`, expected {}", token, type_name));
  return static_cast<std::uint64_t>(value);
}

} // namespace vexa_codegen::exchange::json
