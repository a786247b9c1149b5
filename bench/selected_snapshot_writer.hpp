// Saving the problems as the width path scheduled them, one per phase in run
// order, as a snapshot the plain scheduler can read back: later `--priority`
// or `--stream-words` runs then compare orders on exactly the chosen widths.
#pragma once

#include <expected>
#include <filesystem>
#include <vector>

#include "bench/context_error.hpp"
#include "codegen/exchange/snapshot/snapshot.hpp"

namespace replaykit {

// Writes a snapshot with the input's schema version and tile count and
// `problems` as its phases. An earlier file at `path` is replaced only once
// the whole text is written; a failure leaves it as it was and is reported
// with the operating-system error's text alone.
std::expected<void, ContextError>
write_selected_snapshot(const std::filesystem::path &path,
                        const vexa_codegen::exchange::ExchangeScheduleSnapshot &input,
                        std::vector<vexa_codegen::exchange::ExchangeScheduleProblem> problems);

} // namespace replaykit
