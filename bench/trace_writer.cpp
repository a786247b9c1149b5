// The trace document is written as text by hand: its shape is fixed and flat,
// and the events of a large phase go straight into one buffer in tile order,
// so that equal results give equal bytes.
#include "bench/trace_writer.hpp"

#include <cerrno>
#include <cstdio>
#include <iterator>

#include <fmt/compile.h>

#include "bench/program_fingerprint.hpp"
#include "codegen/exchange/snapshot/file_replacement.hpp"
#include "codegen/exchange/snapshot/snapshot_json.hpp"

namespace replaykit {
namespace {

using vexa_codegen::exchange::ExchangeActivity;
using vexa_codegen::exchange::ExchangeActivityKind;
using vexa_codegen::exchange::PhysicalExchangePhase;

// A JSON string literal of `text`: quotes, backslashes and control
// characters escaped, everything else as it stands.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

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
  fmt::format_to(it, "\n],\n\"displayTimeUnit\":\"ns\",\n\"otherData\":{{");
  fmt::format_to(it,
                 "\"timeUnit\":\"one cycle is shown as one ns\",\"snapshot\":{},"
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
  using vexa_codegen::exchange::os_error_text;
  auto file = vexa_codegen::exchange::FileReplacement::open(path);
  if (!file)
    return std::unexpected(plain_error(os_error_text(file.error())));
  // Returning without a commit removes the unfinished text; the target is as
  // it was.
  if (std::fwrite(text.data(), 1, text.size(), file->stream()) != text.size())
    return std::unexpected(plain_error(os_error_text(errno)));
  if (auto committed = file->commit(); !committed)
    return std::unexpected(plain_error(os_error_text(committed.error())));
  return {};
}

} // namespace replaykit
