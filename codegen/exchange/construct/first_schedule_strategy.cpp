/*
 * Turns each way of building a first schedule into the name that reports and options show, and
 * turns the entry point's numeric schedule modes back into strategies. The greedy priorities'
 * names live in one table indexed by the enum's value, so naming, listing and parsing a priority
 * all read the same entries, and they agree only while the table keeps the enum's order.
 * `strategy_name` picks one lambda per variant alternative; the exact-list name joins key, window
 * and tie-break suffix.
 */
#include "codegen/exchange/construct/first_schedule_strategy.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace vexa_codegen::exchange {
namespace {

// Indexed by the priority's value.
constexpr std::array<std::string_view, 4> priority_names{
    "combined",
    "directional",
    "remaining-combined",
    "remaining-directional",
};

// Any key other than Start is named "finish".
std::string_view key_name(order::ExactKey key) {
  return key == order::ExactKey::Start ? "start" : "finish";
}

// Empty for the first rule, which the names of earlier runs carry unmarked.
std::string tie_break_suffix(order::ExactTieBreak tie_break) {
  switch (tie_break.rule) {
  case order::TieRule::MoreItems:
    return {};
  case order::TieRule::FewerItems:
    return "-reversed";
  case order::TieRule::Shuffled:
    // A shuffle ordinal of 3 gives "-shuffled-3", so key Finish with window 20 reads
    // "exact-finish-20-shuffled-3".
    return fmt::format("-shuffled-{}", tie_break.shuffle);
  }
  // Reached only for a rule value outside the three enumerators, which then gets no suffix.
  return {};
}

// Lets `std::visit` take one lambda per alternative.
template <typename... Visitors> struct Overloaded : Visitors... { using Visitors::operator()...; };
// Clang 16 does not deduce an aggregate's arguments without a guide.
template <typename... Visitors> Overloaded(Visitors...) -> Overloaded<Visitors...>;

} // namespace

std::span<const std::string_view> greedy_priority_names() { return priority_names; }

std::string_view greedy_priority_name(GreedyPriority priority) {
  // Unchecked indexing: the priority must be one of the four enumerators.
  return priority_names[static_cast<std::size_t>(priority)];
}

std::optional<GreedyPriority> greedy_priority_named(std::string_view name) {
  const auto found = std::ranges::find(priority_names, name);
  if (found == priority_names.end())
    return std::nullopt;
  // The match's position is the enum value: "remaining-combined" sits at index 2 and yields
  // RemainingCombined. An unknown name has already returned nullopt.
  return static_cast<GreedyPriority>(found - priority_names.begin());
}

std::string strategy_name(const FirstScheduleStrategy &strategy) {
  return std::visit(Overloaded{
                        [](const GreedyStrategy &greedy) {
                          return fmt::format("greedy-{}", greedy_priority_name(greedy.priority));
                        },
                        [](const StreamWaveStrategy &stream) {
                          return fmt::format("stream-waves-{}", stream.stream_words);
                        },
                        [](const ExactListStrategy &exact) {
                          // Finish, window 0 and FewerItems give "exact-finish-0-reversed".
                          return fmt::format("exact-{}-{}{}", key_name(exact.options.key),
                                             exact.options.window,
                                             tie_break_suffix(exact.options.tie_break));
                        },
                        [](const LatencyWaveStrategy &) { return std::string("latency-waves"); },
                    },
                    strategy);
}

LoweringResult<FirstScheduleStrategy> strategy_of_mode(std::uint8_t schedule_mode,
                                                       std::uint32_t stream_words) {
  // Mode 4 is tested first because it lies above the greedy range. `stream_words` passes through
  // unchecked; a size of 0 is refused only when the schedule is built.
  if (schedule_mode == stream_wave_mode)
    return StreamWaveStrategy{.stream_words = stream_words};
  // Modes 5 to 255 fail here. Modes 0 to 3 are cast directly, so mode 3 becomes
  // RemainingDirectional.
  if (schedule_mode > static_cast<std::uint8_t>(GreedyPriority::RemainingDirectional))
    return std::unexpected(ExchangeLoweringError::invalid_snapshot(
        fmt::format("schedule mode {} is not one of 0-4", schedule_mode)));
  return GreedyStrategy{.priority = static_cast<GreedyPriority>(schedule_mode)};
}

} // namespace vexa_codegen::exchange
