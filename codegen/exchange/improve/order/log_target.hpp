// The log target of the order searches' events, so a filter on
// `vexa_codegen::exchange::order` (or any module path above it) selects them.
#pragma once

#include <string_view>

namespace vexa_codegen::exchange::order {

inline constexpr std::string_view log_target = "vexa_codegen::exchange::order";

} // namespace vexa_codegen::exchange::order
