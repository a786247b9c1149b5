// The portfolio on a pool of workers: the worker count changes nothing a
// run produces — not the kept programs, not the report, not the log events
// or their order — and a candidate that fails on one worker neither hides
// nor reorders the others.
#include "codegen/exchange/entry/schedule_portfolio.hpp"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/testing/log_capture.hpp"
#include "workload/workload.hpp"

namespace vexa_codegen::exchange {
namespace {

constexpr std::uint16_t tiles = 16;
const FirstScheduleStrategy greedy_combined = GreedyStrategy{.priority = GreedyPriority::Combined};
constexpr std::uint32_t worker_counts[] = {1, 2, 8};

ExchangeScheduleProblem generated(snapshot_gen::Family family, std::uint64_t seed) {
  return snapshot_gen::generate_phase(family, tiles, 40, seed).value();
}

std::string label(snapshot_gen::Family family, std::uint64_t seed, std::uint32_t workers) {
  return std::string(snapshot_gen::to_string(family)) + " seed " + std::to_string(seed) + ", " +
         std::to_string(workers) + " workers";
}

TEST(PortfolioWorkers, EveryWorkerCountKeepsTheSameScheduleAndReport) {
  for (const snapshot_gen::Family family : snapshot_gen::all_families())
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
      const ExchangeScheduleProblem problem = generated(family, seed);
      const auto alone =
          schedule_exchange_problem_with_portfolio(tiles, problem, greedy_combined, WorkerCount(1));
      ASSERT_TRUE(alone.has_value()) << label(family, seed, 1);
      for (const std::uint32_t workers : worker_counts) {
        const auto pooled = schedule_exchange_problem_with_portfolio(
            tiles, problem, greedy_combined, WorkerCount(workers));
        ASSERT_TRUE(pooled.has_value()) << label(family, seed, workers);
        // Every field of the finished phase: programs, bases, horizons,
        // activities, figures.
        EXPECT_EQ(pooled->phase, alone->phase) << label(family, seed, workers);
        EXPECT_EQ(pooled->report, alone->report) << label(family, seed, workers);
      }
    }
}

// The stream waves of size 0 fail before placing anything. Wherever the
// failing candidate stands in the list and whichever worker runs it, the
// others give the run they give without it: the same winner by the same
// name, the same kept schedule, one candidate fewer counted.
TEST(PortfolioWorkers, AFailingCandidateNeitherHidesNorReordersTheOthers) {
  const FirstScheduleStrategy failing = StreamWaveStrategy{.stream_words = 0};
  const std::vector<FirstScheduleStrategy> others = portfolio_candidates(greedy_combined);
  for (const snapshot_gen::Family family :
       {snapshot_gen::Family::Halo, snapshot_gen::Family::AllToAll, snapshot_gen::Family::Mixed}) {
    const ExchangeScheduleProblem problem = generated(family, 2);
    const auto without = schedule_exchange_problem_with_candidates(tiles, problem, greedy_combined,
                                                                   others, WorkerCount(1));
    ASSERT_TRUE(without.has_value());
    ASSERT_NE(without->report.winner, "production")
        << "the fixture needs a candidate that wins: " << label(family, 2, 1);
    for (const std::size_t position : {std::size_t{0}, std::size_t{3}, others.size()}) {
      std::vector<FirstScheduleStrategy> with = others;
      with.insert(with.begin() + static_cast<std::ptrdiff_t>(position), failing);
      for (const std::uint32_t workers : worker_counts) {
        const auto kept = schedule_exchange_problem_with_candidates(tiles, problem, greedy_combined,
                                                                    with, WorkerCount(workers));
        const std::string where =
            label(family, 2, workers) + ", failing candidate at " + std::to_string(position);
        ASSERT_TRUE(kept.has_value()) << where;
        EXPECT_EQ(kept->phase, without->phase) << where;
        EXPECT_EQ(kept->report, without->report) << where;
      }
    }
  }
}

// The candidates' events reach the sink in the same order with one worker
// and with eight: each run's events are held and written in the runs' order.
// The sink lives in a child process, which writes both runs' events into a
// file and compares them without their time stamps.
void log_both_worker_counts() {
  std::FILE *file = std::tmpfile();
  vexa_runtime::test::capture_logs({.filter = "debug", .into = file});
  const auto events_of = [&](const ExchangeScheduleProblem &problem, std::uint32_t workers) {
    std::fflush(file);
    const long start = std::ftell(file);
    if (!schedule_exchange_problem_with_portfolio(tiles, problem, greedy_combined,
                                                  WorkerCount(workers)))
      std::exit(3);
    std::fflush(file);
    const long end = std::ftell(file);
    std::string text(static_cast<std::size_t>(end - start), '\0');
    std::fseek(file, start, SEEK_SET);
    if (std::fread(text.data(), 1, text.size(), file) != text.size())
      std::exit(4);
    std::fseek(file, 0, SEEK_END);
    // Every line without its leading time stamp, and the durations some
    // events carry without their values.
    std::string events;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end_of_line = text.find('\n', at);
      const std::size_t stamp_end = text.find(' ', at);
      events += text.substr(stamp_end + 1, end_of_line + 1 - (stamp_end + 1));
      at = end_of_line + 1;
    }
    return std::regex_replace(events, std::regex("elapsed_ms=[0-9]+"), "elapsed_ms=T");
  };
  // Every family, so that some phases need the placements proven and the
  // workers guess.
  for (const snapshot_gen::Family family : snapshot_gen::all_families())
    for (const std::uint64_t seed : {1u, 2u}) {
      const ExchangeScheduleProblem problem = generated(family, seed);
      const std::string one = events_of(problem, 1);
      if (one.empty())
        std::exit(2);
      if (events_of(problem, 8) != one)
        std::exit(10 + static_cast<int>(family));
    }
  std::exit(0);
}

TEST(PortfolioWorkers, LogEventsComeInTheSameOrderForEveryWorkerCount) {
  EXPECT_EXIT(log_both_worker_counts(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vexa_codegen::exchange
