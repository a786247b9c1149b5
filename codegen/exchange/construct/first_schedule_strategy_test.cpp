#include "codegen/exchange/construct/first_schedule_strategy.hpp"

#include <string>

#include <gtest/gtest.h>

namespace vexa_codegen::exchange {
namespace {

using order::ExactKey;
using order::TieRule;

// The names the portfolio line and the progress display show: the first
// tie-break adds nothing, so earlier runs' names stay as they were.
TEST(FirstScheduleStrategy, NamesEveryStrategyAsReportsShowIt) {
  struct Case {
    FirstScheduleStrategy strategy;
    std::string name;
  };
  const Case cases[] = {
      {GreedyStrategy{.priority = GreedyPriority::RemainingDirectional},
       "greedy-remaining-directional"},
      {StreamWaveStrategy{.stream_words = 64}, "stream-waves-64"},
      {ExactListStrategy{.options = {.key = ExactKey::Start, .window = 20}}, "exact-start-20"},
      {ExactListStrategy{.options = {.key = ExactKey::Finish,
                                     .window = 0,
                                     .tie_break = {.rule = TieRule::FewerItems}}},
       "exact-finish-0-reversed"},
      {ExactListStrategy{.options = {.key = ExactKey::Finish,
                                     .window = 20,
                                     .tie_break = {.rule = TieRule::Shuffled, .shuffle = 3}}},
       "exact-finish-20-shuffled-3"},
      {LatencyWaveStrategy{}, "latency-waves"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(strategy_name(c.strategy), c.name);
}

} // namespace
} // namespace vexa_codegen::exchange
