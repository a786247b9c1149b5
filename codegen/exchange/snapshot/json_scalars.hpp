// Scalars of the snapshot's JSON form, read with simdjson's On-Demand API:
// unsigned integers checked against their field's range, and the wording of
// the reader's type and value errors. Integers that are not plain in-range
// decimals are judged from the token as written, so negative numbers,
// fractions and out-of-range values are rejected naming the value.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

#include <simdjson.h>

namespace vexa_codegen::exchange::json {

namespace od = simdjson::ondemand;

template <typename T> using Parsed = std::expected<T, std::string>;

std::string syntax_error(simdjson::error_code code);

// A raw token without the whitespace simdjson may leave after it.
std::string_view trim_token(std::string_view token);

// "invalid type: {what the value is}, expected {expected}".
std::string type_error(od::value &value, std::string_view expected);

// Reads a JSON number token as an unsigned integer no larger than `maximum`.
// A token with a fraction or an exponent is a floating-point number; it is
// accepted only when it denotes a whole number in range.
Parsed<std::uint64_t> integer_from_token(std::string_view token, std::uint64_t maximum,
                                         std::string_view type_name);

template <typename T> Parsed<T> read_unsigned(od::value &value, std::string_view type_name) {
  // Plain decimal integers in range take simdjson's parser; everything else
  // (out of range, negative, fractions, exponents, other types) goes through
  // the token so that the error names the value as written.
  std::uint64_t plain = 0;
  if (!value.get_uint64().get(plain) && plain <= std::numeric_limits<T>::max())
    return static_cast<T>(plain);
  od::json_type type;
  if (auto error = value.type().get(type))
    return std::unexpected(syntax_error(error));
  if (type != od::json_type::number)
    return std::unexpected(type_error(value, type_name));
  auto parsed = integer_from_token(trim_token(value.raw_json_token()),
                                   std::numeric_limits<T>::max(), type_name);
  if (!parsed)
    return std::unexpected(std::move(parsed.error()));
  return static_cast<T>(*parsed);
}

inline Parsed<std::uint16_t> read_u16(od::value &value) {
  return read_unsigned<std::uint16_t>(value, "u16");
}
inline Parsed<std::uint32_t> read_u32(od::value &value) {
  return read_unsigned<std::uint32_t>(value, "u32");
}

} // namespace vexa_codegen::exchange::json
