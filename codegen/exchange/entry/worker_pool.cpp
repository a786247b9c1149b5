// The calling thread works too, so one worker means no thread at all and
// the run is exactly the sequential one.
#include "codegen/exchange/entry/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace vexa_codegen::exchange {

WorkerCount WorkerCount::hardware() { return WorkerCount(std::thread::hardware_concurrency()); }

void run_tasks(std::size_t tasks, WorkerCount workers,
               const std::function<void(std::size_t)> &task) {
  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> failures(tasks);
  const auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < tasks; i = next.fetch_add(1)) {
      try {
        task(i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  {
    // The calling thread is one of the workers.
    const std::size_t helpers = tasks == 0 ? 0 : std::min<std::size_t>(workers.count(), tasks) - 1;
    std::vector<std::jthread> threads;
    threads.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t)
      threads.emplace_back(work);
    work();
  }
  for (const std::exception_ptr &failure : failures)
    if (failure)
      std::rethrow_exception(failure);
}

} // namespace vexa_codegen::exchange
