// The one encoding failure that placing again with every placement proven
// encodable avoids: a SENDPICP that lands on a misaligned word. Placing
// without proofs is much faster, so every scheduler places that way first,
// checks the finished programs once, and places again with proofs only after
// this failure. The retry is decided here and nowhere else.
#pragma once

#include <utility>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/schedule/incremental_validation.hpp"
#include "codegen/exchange/schedule/materialized_schedule.hpp"

namespace vexa_codegen::exchange {

// Whether `error` is the finishing check's SENDPICP alignment fault.
inline bool fails_only_on_alignment(const ExchangeLoweringError &error) {
  const vexa_exchange::ExchangeError *exchange = error.exchange_error();
  return exchange != nullptr && exchange->is_instruction_alignment();
}

// What the retry does with the placement made with proofs.
enum class ProvenPlacement : std::uint8_t {
  AsPlaced,        // return it unchecked; finishing the run checks it later
  CheckedToEncode, // finish its programs first and return their error, if any
};

// The schedule of `place(IncrementalValidation::Off)` when its programs
// encode; when they fail only on SENDPICP alignment, the schedule of
// `place(IncrementalValidation::On)`, treated as `proven` says. Any other
// error, of the placement or of the finished programs (as `Exchange`), is
// returned as it is. `place` returns a complete schedule whose programs it
// has not finished.
template <typename Place>
LoweringResult<MaterializedSchedule> place_with_alignment_retry(Place &&place,
                                                                ProvenPlacement proven) {
  auto unproven = place(IncrementalValidation::Off);
  if (!unproven)
    return unproven;
  const auto finished = unproven->builder.finish();
  if (finished)
    return unproven;
  if (!finished.error().is_instruction_alignment())
    return std::unexpected(ExchangeLoweringError(finished.error()));
  auto placed = place(IncrementalValidation::On);
  if (!placed || proven == ProvenPlacement::AsPlaced)
    return placed;
  if (auto checked = placed->builder.finish(); !checked)
    return std::unexpected(ExchangeLoweringError(checked.error()));
  return placed;
}

} // namespace vexa_codegen::exchange
