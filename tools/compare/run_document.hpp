// A saved run in the bench's JSON form (--json-out) read back into the same
// record the text form gives, so that either side of a comparison may be
// either form.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tools/compare/report_format.hpp"

namespace replaykit_report {

// The run `text` holds when it is one JSON document of the bench's run
// format; nothing when it is not JSON at all, so that the caller reads it as
// text output; an error when it is JSON but not a readable run document.
std::optional<std::expected<BenchOutput, std::string>> parse_run_document(std::string_view text);

} // namespace replaykit_report
