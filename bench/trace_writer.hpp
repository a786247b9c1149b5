// The phase timelines in the Trace Event Format's JSON object form, which the
// common trace viewers open: one process per phase, one thread per tile and
// side, one complete event per activity of the first timed result, and a
// "phase" track whose two instant events mark cycle 0 and the horizon, so
// that a viewer's time axis spans the whole phase. Timestamps are cycles,
// which viewers show as microseconds. The
// document is built outside every timed interval and written once, after the
// last phase, like the selected snapshot.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/context_error.hpp"
#include "codegen/exchange/result/physical_exchange_phase.hpp"
#include "exchange/fabric/topology.hpp"

namespace replaykit {

// The options that shaped the schedules, recorded in the document's
// `otherData` so that a trace names how it was made.
struct TraceSettings {
  std::string snapshot;
  // Absent in the stream-wave mode, which uses no queue priority.
  std::optional<std::string> priority;
  // Absent when the stream-wave mode was not asked for.
  std::optional<std::uint32_t> stream_words;
  bool select_widths = false;
  bool first_iteration_only = false;
  bool replay_cache = false;
  std::uint32_t relocate_by = 0;
  // The kept schedule may be a portfolio candidate's; named only when set,
  // so that a run without the portfolio writes the same document as before.
  bool portfolio = false;
};

class TraceDocument {
public:
  explicit TraceDocument(TraceSettings settings) : settings_(std::move(settings)) {}

  // Adds the events of one phase's result; phases keep the order they are
  // added in.
  void add_phase(const vexa_codegen::exchange::PhysicalExchangePhase &result);

  // The whole document as JSON text.
  std::string text() const;

private:
  struct PhaseSummary {
    std::uint32_t phase = 0;
    std::uint32_t horizon = 0;
    std::uint32_t lower_bound = 0;
    std::uint64_t fingerprint = 0;
  };

  TraceSettings settings_;
  // The events written so far, each preceded by ",\n" but the first.
  fmt::memory_buffer events_;
  std::vector<PhaseSummary> phases_;
};

// The thread of a tile's sending side (odd) or receiving side (even). No
// tile's thread is 0: trace importers take a thread 0 for the process's main
// thread and would merge tile 0's sends into it.
constexpr std::uint64_t trace_thread(std::size_t tile, bool receiving) {
  return 2 * static_cast<std::uint64_t>(tile) + (receiving ? 2 : 1);
}

// The thread of each phase's "phase" track, which marks the phase's cycle 0
// and its horizon. It lies past every tile's threads (at most 1472 tiles)
// and is sorted before them.
inline constexpr std::uint64_t phase_marker_thread =
    trace_thread(vexa_exchange::Topology::z410_tile_count, false);

// Writes `text` to `path`. An earlier file is replaced only once the whole
// text is written; a failure leaves it as it was and is reported with the
// operating-system error's text alone.
std::expected<void, ContextError> write_trace_file(const std::filesystem::path &path,
                                                   const std::string &text);

} // namespace replaykit
