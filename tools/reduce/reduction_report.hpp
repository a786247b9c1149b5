// The reducer's closing lines: the statement that the result was checked
// 1-minimal, and the line that gives the snapshot's size before and after,
// the number of tests and the time taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codegen/exchange/snapshot/snapshot.hpp"
#include "tools/reduce/minimality_check.hpp"

namespace replaykit_reduce {

struct SnapshotSize {
  std::size_t phases = 0;
  std::size_t transfers = 0;
  std::size_t destinations = 0;
  // Payload words summed over the transfers.
  std::uint64_t words = 0;
};

SnapshotSize size_of(const vexa_codegen::exchange::ExchangeScheduleSnapshot &snapshot);

struct SizeChange {
  SnapshotSize before;
  SnapshotSize after;
};

// "verified 1-minimal: removing any one of its ... makes it uninteresting",
// ending in a line feed.
std::string minimality_line(const SingleRemovals &checked);

// "reduced phases={a}->{b} transfers={c}->{d} destinations={e}->{f}
// words={g}->{h} tests={n} totalMs={t}", ending in a line feed.
std::string reduced_line(const SizeChange &change, std::size_t tests, double total_ms);

} // namespace replaykit_reduce
