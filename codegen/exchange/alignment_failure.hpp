// The one encoding failure that placing again with every placement proven
// encodable avoids: a SENDPICP that lands on a misaligned word. Placing
// without proofs is much faster, so the schedulers place that way first and
// retry with proofs only after this failure.
#pragma once

#include <string_view>

#include "exchange/exchange_error.hpp"

namespace vexa_codegen::exchange {

inline constexpr std::string_view alignment_context = "SENDPICP instruction alignment";

inline bool fails_only_on_alignment(const vexa_exchange::ExchangeError &error) {
  return error.kind() == vexa_exchange::ExchangeError::Kind::Schedule &&
         error.context() == alignment_context;
}

} // namespace vexa_codegen::exchange
