// The one encoding failure that placing again with every placement proven
// encodable avoids: a SENDPICP that lands on a misaligned word. Placing
// without proofs is much faster, so the schedulers place that way first and
// retry with proofs only after this failure.
#pragma once

#include <string_view>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"
#include "exchange/exchange_error.hpp"

namespace vexa_codegen::exchange {

inline constexpr std::string_view alignment_context = "SENDPICP instruction alignment";

inline bool fails_only_on_alignment(const vexa_exchange::ExchangeError &error) {
  return error.kind() == vexa_exchange::ExchangeError::Kind::Schedule &&
         error.context() == alignment_context;
}

// Whether a schedule placed without proofs must be placed again with them:
// false when its programs encode, true when they fail only on alignment, and
// any other encoding failure as it is.
inline LoweringResult<bool> needs_alignment_retry(const MaterializedSchedule &unproven) {
  const auto finished = unproven.builder.finish();
  if (finished)
    return false;
  if (!fails_only_on_alignment(finished.error()))
    return std::unexpected(ExchangeLoweringError(finished.error()));
  return true;
}

} // namespace vexa_codegen::exchange
