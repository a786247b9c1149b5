// The log target of the fabric's events (route and row assembly). The
// topology's events name the library itself, so a filter on `vexa_exchange`
// selects them without naming a sub-module.
#pragma once

#include <string_view>

namespace vexa_exchange {

inline constexpr std::string_view fabric_log_target = "vexa_exchange";

} // namespace vexa_exchange
