// The debug events of the row constructors, observed through a log sink
// installed in a child process so the process-wide sink stays out of the
// other tests.
#include "exchange/fabric/topology.hpp"
#include "runtime/testing/log_capture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace vexa_exchange {
namespace {

void assemble_with_debug_log() {
  vexa_runtime::test::capture_logs({.filter = "info,vexa_exchange=debug"});
  const Topology z410 = Topology::z410();
  const std::vector<std::uint16_t> pair{0, 1};
  const std::vector<std::uint16_t> none;
  // Failures are returned before anything is logged.
  (void)z410.point_to_point(0, 0, 10);
  (void)z410.multicast(0, none, 10, 0);
  (void)z410.paired_multicast(4, pair, 2);

  (void)z410.point_to_point(0, 1, 10);
  (void)z410.multicast(0, pair, 10, 7);
  std::fflush(stderr);
  std::exit(0);
}

TEST(TopologyEvents, SuccessfulAssembliesAreLoggedAtDebug) {
  // A paired multicast logs the multicast it is built from; the failed one
  // above gets that far before its receiver rows fail.
  EXPECT_EXIT(assemble_with_debug_log(), testing::ExitedWithCode(0),
              "^[^\n]* DEBUG vexa_exchange: assembled multicast exchange sender_logical=4 "
              "receiver_logical=\"\\[0, 1\\]\" count=2 schedule_offset=0\n"
              "[^\n]* DEBUG vexa_exchange: assembled point-to-point exchange sender_logical=0 "
              "receiver_logical=1 count=10\n"
              "[^\n]* DEBUG vexa_exchange: assembled multicast exchange sender_logical=0 "
              "receiver_logical=\"\\[0, 1\\]\" count=10 schedule_offset=7\n$");
}

} // namespace
} // namespace vexa_exchange
