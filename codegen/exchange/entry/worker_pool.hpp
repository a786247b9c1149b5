// Independent tasks spread over a few worker threads. The portfolio's
// candidates each take milliseconds to seconds and share nothing but
// read-only inputs, so a plain set of std::jthreads pulling task indices from
// one counter is enough: no queue, no work stealing, and no dependency
// beyond the standard library. Which thread runs a task never decides a
// result: callers store each task's outcome under its index and judge the
// outcomes in index order once every task is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vexa_codegen::exchange {

// How many threads run tasks at once, the calling thread included; at least
// one.
class WorkerCount {
public:
  explicit WorkerCount(std::uint32_t count) : count_(count == 0 ? 1 : count) {}

  // One worker per hardware thread, or one where the number is unknown.
  static WorkerCount hardware();

  std::uint32_t count() const { return count_; }

private:
  std::uint32_t count_;
};

// Runs `task(i)` once for every i below `tasks` and returns when all are
// done. Tasks start in rising index order; with one worker they run one
// after the other on the calling thread. An exception a task throws is
// rethrown here once every task is done (the lowest index's first).
void run_tasks(std::size_t tasks, WorkerCount workers,
               const std::function<void(std::size_t)> &task);

} // namespace vexa_codegen::exchange
