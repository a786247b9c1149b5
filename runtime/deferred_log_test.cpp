// Events held on worker threads reach the sink only when released, in the
// order of release and with their fields intact, observed through a sink
// installed in a child process.
#include "runtime/deferred_log.hpp"
#include "runtime/testing/log_capture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace vexa_runtime {
namespace {

// Two workers each hold their events; the later task's are released first,
// between two events written directly.
void release_out_of_emission_order() {
  test::capture_logs({.filter = "debug"});
  DeferredLog first;
  DeferredLog second;
  {
    std::jthread one([&] {
      const DeferLogEvents deferred(first);
      std::string scratch = "temporary";
      VEXA_EVENT(LogLevel::Info, "vexa_codegen::exchange", "first task", field("words", 7u),
                 field("name", scratch));
      scratch.assign("overwritten");
      VEXA_EVENT(LogLevel::Debug, "vexa_codegen::exchange", "first task again");
    });
    std::jthread two([&] {
      const DeferLogEvents deferred(second);
      VEXA_EVENT(LogLevel::Info, "vexa_exchange", "second task", field("ok", true));
    });
  }
  VEXA_EVENT(LogLevel::Info, "vexa_exchange", "direct before");
  second.release();
  first.release();
  VEXA_EVENT(LogLevel::Info, "vexa_exchange", "direct after");
  std::fflush(stderr);
  std::exit(first.size() == 0 && second.size() == 0 ? 0 : 1);
}

TEST(DeferredLog, HeldEventsAreWrittenWhenReleasedInReleaseOrder) {
  EXPECT_EXIT(release_out_of_emission_order(), testing::ExitedWithCode(0),
              "^[^\n]*  INFO vexa_exchange: direct before\n"
              "[^\n]*  INFO vexa_exchange: second task ok=true\n"
              "[^\n]*  INFO vexa_codegen::exchange: first task words=7 name=\"?temporary\"?\n"
              "[^\n]* DEBUG vexa_codegen::exchange: first task again\n"
              "[^\n]*  INFO vexa_exchange: direct after\n$");
}

// A deferral ends with its scope: later events on the thread go straight to
// the sink again.
void defer_then_write() {
  test::capture_logs({.filter = "info"});
  DeferredLog held;
  {
    const DeferLogEvents deferred(held);
    VEXA_EVENT(LogLevel::Info, "vexa_exchange", "held");
  }
  VEXA_EVENT(LogLevel::Info, "vexa_exchange", "written");
  std::fflush(stderr);
  std::exit(held.size() == 1 ? 0 : 1);
}

TEST(DeferredLog, EventsAfterTheDeferralAreWrittenAtOnce) {
  EXPECT_EXIT(defer_then_write(), testing::ExitedWithCode(0),
              "^[^\n]*  INFO vexa_exchange: written\n$");
}

} // namespace
} // namespace vexa_runtime
