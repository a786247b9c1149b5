// Checked cycle arithmetic that reports overflow as an `ExchangeError`.
// Cycle counts and addresses never wrap: an overflow means the placement or
// row cannot be encoded, and the caller names the quantity that overflowed.
#pragma once

#include <cstdint>
#include <string_view>

#include "exchange/exchange_error.hpp"
#include "runtime/checked.hpp"

namespace vexa_exchange {

// a + b, or `Schedule`(context) when the sum does not fit 32 bits.
inline ExchangeResult<std::uint32_t> add_cycles(std::uint32_t a, std::uint32_t b,
                                                std::string_view context) {
  if (const auto sum = vexa_runtime::checked_add(a, b))
    return *sum;
  return std::unexpected(ExchangeError::schedule(context));
}

} // namespace vexa_exchange
