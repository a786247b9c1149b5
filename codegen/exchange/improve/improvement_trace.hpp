// Where the improvement loop spends its time, for benchmarks and experiments:
// the searches that propose orders and the materialisations that test them.
// The loop fills it only when the caller passes one; the result does not
// depend on it. Durations are processor time of this process, which the
// scheduler's single thread makes its own, so they stay comparable on a
// loaded machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace vexa_codegen::exchange {

// The processor time this process has used so far.
inline std::chrono::nanoseconds process_cpu_time() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

struct ImprovementTrace {
  // The greedy first schedule, when the caller builds one.
  std::chrono::nanoseconds greedy{};
  // Building the matching wave order (not its materialisation).
  std::chrono::nanoseconds matching_order{};
  // Every critical-neighborhood search, broader and local.
  std::chrono::nanoseconds neighborhood_order{};
  // Every materialisation of a proposed order, accepted or not.
  std::chrono::nanoseconds materialization{};
  std::uint64_t materializations = 0;
  std::uint64_t neighborhood_proposals = 0;
  // Broader searches that gave up at their budget and were retried locally.
  std::uint64_t local_retries = 0;
};

} // namespace vexa_codegen::exchange
