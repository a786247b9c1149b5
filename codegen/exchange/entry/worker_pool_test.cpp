// The pool runs every task exactly once whatever the worker count, and a
// task's exception reaches the caller only after the other tasks ran.
#include "codegen/exchange/entry/worker_pool.hpp"

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vexa_codegen::exchange {
namespace {

// Worker counts go below, equal to and above the task counts, including zero tasks, where
// `run_tasks` starts no helper thread. Each slot counts its own runs, so a skipped or repeated
// task shows as a count other than one.
TEST(WorkerPool, RunsEveryTaskOnceForEveryWorkerCount) {
  for (const std::uint32_t workers : {1u, 2u, 8u, 64u})
    for (const std::size_t tasks :
         {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{40}}) {
      // The counters are atomics because several workers run different tasks on different threads.
      // The vector is sized once and never resized, since atomics cannot be moved.
      std::vector<std::atomic<int>> runs(tasks);
      run_tasks(tasks, WorkerCount(workers), [&](std::size_t i) { runs[i].fetch_add(1); });
      for (std::size_t i = 0; i < tasks; ++i)
        EXPECT_EQ(runs[i].load(), 1) << workers << " workers, task " << i << " of " << tasks;
    }
}

// With one worker, min(1, 5) - 1 = 0 helper threads are started, so the plain vector needs no
// synchronisation and records the counter's rising order.
TEST(WorkerPool, OneWorkerRunsTheTasksInOrderOnTheCallingThread) {
  std::vector<std::size_t> order;
  const auto caller = std::this_thread::get_id();
  run_tasks(5, WorkerCount(1), [&](std::size_t i) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    order.push_back(i);
  });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

// Tasks 3 and 6 both throw. `run_tasks` stores one exception per index and rethrows in index order
// after all tasks finish, so the message is task 3's for every worker count and the other eight
// tasks still run.
TEST(WorkerPool, AFailingTaskStopsNoOtherAndItsErrorReachesTheCaller) {
  for (const std::uint32_t workers : {1u, 2u, 8u}) {
    std::atomic<int> finished{0};
    try {
      run_tasks(10, WorkerCount(workers), [&](std::size_t i) {
        if (i == 3 || i == 6)
          throw std::runtime_error("task " + std::to_string(i));
        finished.fetch_add(1);
      });
      ADD_FAILURE() << "no exception with " << workers << " workers";
    } catch (const std::runtime_error &error) {
      EXPECT_STREQ(error.what(), "task 3") << "the lowest failing task's, " << workers;
    }
    EXPECT_EQ(finished.load(), 8) << workers << " workers";
  }
}

// The constructor clamps zero to one, so `run_tasks` always has at least the calling thread
// working.
TEST(WorkerPool, AWorkerCountOfZeroMeansOne) { EXPECT_EQ(WorkerCount(0).count(), 1u); }

} // namespace
} // namespace vexa_codegen::exchange
