// The line the portfolio experiment prints after a phase's report line: the
// production horizon against the kept one, which candidate won, and the
// phase's two lower bounds.
#pragma once

#include <cstdint>
#include <string>

#include "bench/line_fields.hpp"
#include "codegen/exchange/entry/schedule_portfolio.hpp"

namespace replaykit {

// The word that starts the line.
inline constexpr std::string_view portfolio_prefix = "portfolio";

// The line's fields, in order.
LineFields portfolio_fields(std::uint32_t phase,
                            const vexa_codegen::exchange::PortfolioReport &report);

} // namespace replaykit
