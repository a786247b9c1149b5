// The log target of the program checks' events: the module path of the
// decoding and diagnostic layer.
#pragma once

#include <string_view>

namespace vexa_exchange::diagnostic {

inline constexpr std::string_view log_target = "vexa_exchange::diagnostic";

} // namespace vexa_exchange::diagnostic
