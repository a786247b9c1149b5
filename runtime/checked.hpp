// Checked arithmetic for cycles, addresses and counts. Every overflow is
// reported as an empty optional so the caller can turn it into its own error;
// nothing here wraps around silently.
#pragma once

#include <concepts>
#include <limits>
#include <optional>

namespace vexa_runtime {

template <std::unsigned_integral T> constexpr std::optional<T> checked_add(T a, T b) {
  T result{};
  if (__builtin_add_overflow(a, b, &result))
    return std::nullopt;
  return result;
}

template <std::unsigned_integral T> constexpr std::optional<T> checked_sub(T a, T b) {
  if (b > a)
    return std::nullopt;
  return static_cast<T>(a - b);
}

template <std::unsigned_integral T> constexpr std::optional<T> checked_mul(T a, T b) {
  T result{};
  if (__builtin_mul_overflow(a, b, &result))
    return std::nullopt;
  return result;
}

template <std::unsigned_integral T> constexpr T saturating_add(T a, T b) {
  T result{};
  if (__builtin_add_overflow(a, b, &result))
    return std::numeric_limits<T>::max();
  return result;
}

template <std::unsigned_integral T> constexpr T saturating_mul(T a, T b) {
  T result{};
  if (__builtin_mul_overflow(a, b, &result))
    return std::numeric_limits<T>::max();
  return result;
}

// Narrows a wider unsigned value, or reports that it does not fit.
template <std::unsigned_integral To, std::unsigned_integral From>
constexpr std::optional<To> checked_cast(From value) {
  if (value > std::numeric_limits<To>::max())
    return std::nullopt;
  return static_cast<To>(value);
}

} // namespace vexa_runtime
