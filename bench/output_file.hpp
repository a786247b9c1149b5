// Writing one of the run's output documents (the trace, the run document)
// once every phase is through: an earlier file at the path is replaced only
// once the whole text is written, and special files are written directly.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "bench/context_error.hpp"

namespace replaykit {

// Writes `text` to `path`. A failure leaves an earlier file as it was and is
// reported with the operating-system error's text alone.
std::expected<void, ContextError> write_output_file(const std::filesystem::path &path,
                                                    std::string_view text);

} // namespace replaykit
