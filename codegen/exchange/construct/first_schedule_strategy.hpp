// The ways to build a phase's first complete schedule, before improvement:
// the greedy list scheduler under one of its priorities, the address-ordered
// stream waves of a given size, or an exact earliest-offset list schedule with
// its key, window and tie-break, or the latency waves of a point-to-point
// phase. One descriptor, with one table of names, serves the
// bench's options, the entry point and the portfolio's candidates.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "codegen/exchange/construct/exact_list_order.hpp"
#include "codegen/exchange/construct/greedy_priority.hpp"
#include "codegen/exchange/lowering_error.hpp"

namespace vexa_codegen::exchange {

struct GreedyStrategy {
  GreedyPriority priority = GreedyPriority::Combined;
  friend bool operator==(const GreedyStrategy &, const GreedyStrategy &) = default;
};

struct StreamWaveStrategy {
  // The wave size in 32-bit words; 0 is refused when the schedule is built.
  std::uint32_t stream_words = 0;
  friend bool operator==(const StreamWaveStrategy &, const StreamWaveStrategy &) = default;
};

struct ExactListStrategy {
  order::ExactListOptions options;
  friend bool operator==(const ExactListStrategy &, const ExactListStrategy &) = default;
};

// Rounds of an edge colouring played by falling fabric latency; only for
// point-to-point phases without dependencies.
struct LatencyWaveStrategy {
  friend bool operator==(const LatencyWaveStrategy &, const LatencyWaveStrategy &) = default;
};

using FirstScheduleStrategy =
    std::variant<GreedyStrategy, StreamWaveStrategy, ExactListStrategy, LatencyWaveStrategy>;

// The priorities' names as users type them: "combined", "directional",
// "remaining-combined", "remaining-directional", in the priorities' order.
std::span<const std::string_view> greedy_priority_names();
std::string_view greedy_priority_name(GreedyPriority priority);
std::optional<GreedyPriority> greedy_priority_named(std::string_view name);

// The strategy's name as reports show it: "greedy-combined",
// "stream-waves-64", "exact-start-20", "exact-finish-0-reversed" (fewer
// items first), "exact-finish-20-shuffled-1", "latency-waves".
std::string strategy_name(const FirstScheduleStrategy &strategy);

// The entry point's numeric schedule modes, which the bench's stored runs
// and reports know: 0-3 the greedy priorities, 4 the stream waves.
inline constexpr std::uint8_t stream_wave_mode = 4;

// The strategy of `schedule_mode`; fails with `InvalidSnapshot`
// "schedule mode {} is not one of 0-4" for any other mode.
LoweringResult<FirstScheduleStrategy> strategy_of_mode(std::uint8_t schedule_mode,
                                                       std::uint32_t stream_words);

} // namespace vexa_codegen::exchange
