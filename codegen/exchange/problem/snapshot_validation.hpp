// Whole-snapshot validation, run once right after a snapshot is read. After it
// succeeds every tile index in the snapshot is below its tile count, which
// the storage estimator and the reports rely on.
#pragma once

#include <expected>

#include "codegen/exchange/lowering_error.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace vexa_codegen::exchange {

// Checks the snapshot as a whole before any phase is scheduled: the format
// version, a tile count the Z410 map can host, unique phase IDs, and
// transfers the scheduler's problem construction accepts. Returns the first
// failure found.
std::expected<void, ExchangeLoweringError>
validate_snapshot(const ExchangeScheduleSnapshot &snapshot);

} // namespace vexa_codegen::exchange
