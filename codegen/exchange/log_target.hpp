// The log target of the scheduler core's events (the greedy scheduler's
// alignment retry, width selection): the module path of this folder.
#pragma once

#include <string_view>

namespace vexa_codegen::exchange {

inline constexpr std::string_view exchange_log_target = "vexa_codegen::exchange";

} // namespace vexa_codegen::exchange
