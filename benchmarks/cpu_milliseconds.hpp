// The benchmarks' processor-time clock, in milliseconds: the process's time
// on every thread, so that other work on a shared machine does not count.
#pragma once

#include <chrono>

#include "codegen/exchange/improve/improvement_trace.hpp"

inline double cpu_milliseconds() {
  return std::chrono::duration<double, std::milli>(vexa_codegen::exchange::process_cpu_time())
      .count();
}
