// The trace document is written as text by hand: its shape is fixed and flat,
// and the events of a large phase go straight into one buffer in tile order,
// so that equal results give equal bytes.
#include "bench/trace_writer.hpp"

#include <iterator>

#include <fmt/compile.h>

#include "bench/json_text.hpp"
#include "bench/output_file.hpp"
#include "bench/program_fingerprint.hpp"

namespace replaykit {
namespace {

using vexa_codegen::exchange::ExchangeActivity;
using vexa_codegen::exchange::ExchangeActivityKind;
using vexa_codegen::exchange::PhysicalExchangePhase;

void separate(fmt::memory_buffer &events) {
  if (events.size() != 0)
    fmt::format_to(fmt::appender(events), ",\n");
}

void name_thread(fmt::memory_buffer &events, std::uint32_t phase, std::size_t tile,
                 bool receiving) {
  const std::uint64_t tid = trace_thread(tile, receiving);
  const char *side = receiving ? "rx" : "tx";
  separate(events);
  fmt::format_to(fmt::appender(events),
                 "{{\"ph\":\"M\",\"pid\":{},\"tid\":{},\"name\":\"thread_name\","
                 "\"args\":{{\"name\":\"tile {} {}\"}}}},\n"
                 "{{\"ph\":\"M\",\"pid\":{},\"tid\":{},\"name\":\"thread_sort_index\","
                 "\"args\":{{\"sort_index\":{}}}}}",
                 phase, tid, tile, side, phase, tid, tid);
}

// The "phase" track: an instant at cycle 0 and one at the horizon. Without
// them a viewer's axis would start at the first payload and end at the last,
// a few cycles short of where the phase really ends.
void mark_phase_span(fmt::memory_buffer &events, std::uint32_t phase, std::uint32_t horizon) {
  separate(events);
  fmt::format_to(fmt::appender(events),
                 "{{\"ph\":\"M\",\"pid\":{0},\"tid\":{1},\"name\":\"thread_name\","
                 "\"args\":{{\"name\":\"phase\"}}}},\n"
                 "{{\"ph\":\"M\",\"pid\":{0},\"tid\":{1},\"name\":\"thread_sort_index\","
                 "\"args\":{{\"sort_index\":0}}}},\n"
                 "{{\"ph\":\"i\",\"s\":\"t\",\"pid\":{0},\"tid\":{1},\"ts\":0,"
                 "\"name\":\"cycle 0\",\"cat\":\"Phase\",\"args\":{{\"cycle\":0}}}},\n"
                 "{{\"ph\":\"i\",\"s\":\"t\",\"pid\":{0},\"tid\":{1},\"ts\":{2},"
                 "\"name\":\"horizon\",\"cat\":\"Phase\",\"args\":{{\"cycle\":{2}}}}}",
                 phase, phase_marker_thread, horizon);
}

void add_event(fmt::memory_buffer &events, std::uint32_t phase, std::size_t tile,
               const ExchangeActivity &activity) {
  const bool receiving = activity.kind == ExchangeActivityKind::Receive;
  separate(events);
  // A large phase has tens of thousands of events: the format is compiled.
  fmt::format_to(
      fmt::appender(events),
      FMT_COMPILE("{{\"ph\":\"X\",\"pid\":{},\"tid\":{},\"ts\":{},\"dur\":{},"
                  "\"name\":\"t{} {}w\",\"cat\":\"{}\",\"args\":{{\"transfer\":{},\"words\":{},"
                  "\"address\":\"0x{:x}\",\"memoryEnd\":{},\"receivers\":{},\"width\":\"{}\"}}}}"),
      phase, trace_thread(tile, receiving), activity.start, activity.end - activity.start,
      activity.transfer, activity.words, to_string(activity.kind), activity.transfer,
      activity.words, activity.address, activity.memory_end, activity.receivers,
      to_string(activity.width));
}

} // namespace

void TraceDocument::add_phase(const PhysicalExchangePhase &result) {
  const std::uint32_t phase = result.phase;
  separate(events_);
  fmt::format_to(fmt::appender(events_),
                 "{{\"ph\":\"M\",\"pid\":{},\"name\":\"process_name\","
                 "\"args\":{{\"name\":\"phase {}\"}}}}",
                 phase, phase);
  mark_phase_span(events_, phase, result.horizon);
  for (std::size_t tile = 0; tile < result.activities.size(); ++tile) {
    const auto &activities = result.activities[tile];
    bool sends = false;
    bool receives = false;
    for (const ExchangeActivity &activity : activities)
      (activity.kind == ExchangeActivityKind::Receive ? receives : sends) = true;
    // Only sides that carry events get a named thread; an idle tile adds
    // nothing to the viewer's list.
    if (sends)
      name_thread(events_, phase, tile, false);
    if (receives)
      name_thread(events_, phase, tile, true);
    for (const ExchangeActivity &activity : activities)
      add_event(events_, phase, tile, activity);
  }
  phases_.push_back(
      {phase, result.horizon, result.endpoint_lower_bound, program_fingerprint(result.programs)});
}

std::string TraceDocument::text() const {
  fmt::memory_buffer out;
  auto it = fmt::appender(out);
  fmt::format_to(it, "{{\"traceEvents\":[\n");
  out.append(events_.data(), events_.data() + events_.size());
  // No displayTimeUnit: viewers read ts and dur as microseconds whatever it
  // says, and one that honours it would print cycles as a thousandth of
  // what other viewers show.
  fmt::format_to(it, "\n],\n\"otherData\":{{");
  fmt::format_to(it,
                 "\"timeUnit\":\"ts and dur are cycles from the phase-entry sync; viewers show "
                 "one cycle as one microsecond\",\"snapshot\":{},"
                 "\"priority\":{},\"streamWords\":{},\"selectWidths\":{},"
                 "\"firstIterationOnly\":{},\"replayCache\":{},\"relocateBy\":{},{}\"phases\":[",
                 json_string(settings_.snapshot),
                 settings_.priority ? json_string(*settings_.priority) : "null",
                 settings_.stream_words ? fmt::format("{}", *settings_.stream_words) : "null",
                 settings_.select_widths, settings_.first_iteration_only, settings_.replay_cache,
                 settings_.relocate_by, settings_.portfolio ? "\"portfolio\":true," : "");
  for (std::size_t i = 0; i < phases_.size(); ++i)
    fmt::format_to(it, "{}{{\"phase\":{},\"horizon\":{},\"lowerBound\":{},\"fingerprint\":\"{}\"}}",
                   i == 0 ? "" : ",", phases_[i].phase, phases_[i].horizon, phases_[i].lower_bound,
                   fingerprint_text(phases_[i].fingerprint));
  fmt::format_to(it, "]}}}}\n");
  return fmt::to_string(out);
}

std::expected<void, ContextError> write_trace_file(const std::filesystem::path &path,
                                                   const std::string &text) {
  return write_output_file(path, text);
}

} // namespace replaykit
