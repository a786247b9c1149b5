// The two renderings of a log event after its time stamp: a readable text line
// ("DEBUG vexa_exchange: message tile=3 name=\"x\"") and the members of a JSON
// object ("level", "target", "message" and a "fields" object). The sink puts
// the time stamp in front and ends the line.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "runtime/log.hpp"

namespace vexa_runtime {

enum class LogFormat : std::uint8_t { Text, Json };

// Exactly "json" selects JSON; anything else, including no value, text.
LogFormat log_format_from(const char *value);

std::string_view log_level_name(LogLevel level);

// Appends the event after its time stamp to `out`. In JSON the result
// continues an object whose time stamp member has already been written and
// closes it.
void render_log_event(LogFormat format, LogLevel level, std::string_view target,
                      std::string_view message, std::span<const LogField> fields, std::string &out);

} // namespace vexa_runtime
