// The run document is written by hand like the trace: its shape is fixed,
// keys keep the text lines' order, and equal runs give equal bytes apart
// from their durations.
#include "bench/json_run_writer.hpp"

#include <iterator>

#include <fmt/format.h>

#include "bench/json_text.hpp"
#include "runtime/invariant.hpp"

namespace replaykit {
namespace {

// The listing's lines without their line ends.
std::vector<std::string_view> listing_lines(std::string_view listing) {
  // Splits on line feeds; a final line feed adds no empty last line because the loop stops once
  // nothing is left: "a\nb\n" gives {a, b}, "a\n\nb" gives {a, "", b}, and an empty listing gives
  // no lines.
  std::vector<std::string_view> lines;
  while (!listing.empty()) {
    const std::size_t end = listing.find('\n');
    lines.push_back(listing.substr(0, end));
    if (end == std::string_view::npos)
      break;
    listing.remove_prefix(end + 1);
  }
  return lines;
}

// Writes one dump as an object; doubled braces are fmt's literal braces, and each array element
// except the first is preceded by a comma.
void append_dump(fmt::memory_buffer &out, const TileDump &dump) {
  auto it = fmt::appender(out);
  fmt::format_to(it, "{{\"phase\":{},\"logicalTile\":{},\"activities\":[", dump.phase, dump.tile);
  for (std::size_t i = 0; i < dump.activities.size(); ++i) {
    const auto &a = dump.activities[i];
    fmt::format_to(it,
                   "{}{{\"transfer\":{},\"kind\":\"{}\",\"start\":{},\"end\":{},\"memoryEnd\":{},"
                   "\"address\":{},\"words\":{}}}",
                   i == 0 ? "" : ",", a.transfer, to_string(a.kind), a.start, a.end, a.memory_end,
                   a.address, a.words);
  }
  fmt::format_to(it, "],\"program\":[");
  const auto lines = listing_lines(dump.listing);
  for (std::size_t i = 0; i < lines.size(); ++i)
    fmt::format_to(it, "{}{}", i == 0 ? "" : ",", json_string(lines[i]));
  fmt::format_to(it, "]}}");
}

} // namespace

// Slack, dump, report and portfolio records attach to the latest phase, so add_estimate must come
// first; adding the same record twice for a phase keeps the later value.
RunDocument::Phase &RunDocument::current() {
  VEXA_INVARIANT(!phases_.empty(), "a phase's records follow its estimate");
  return phases_.back();
}

void RunDocument::add_estimate(LineFields estimate) {
  // Every record starts absent, and text writes a key only for the records that are added later.
  phases_.push_back({.estimate = std::move(estimate),
                     .slack = std::nullopt,
                     .dump = std::nullopt,
                     .report = std::nullopt,
                     .portfolio = std::nullopt});
}

void RunDocument::add_slack(std::vector<LineFields> records) {
  current().slack = std::move(records);
}

void RunDocument::add_dump(TileDump dump) { current().dump = std::move(dump); }

void RunDocument::add_report(LineFields report) { current().report = std::move(report); }

void RunDocument::add_portfolio(LineFields portfolio) {
  current().portfolio = std::move(portfolio);
}

void RunDocument::add_portfolio_summary(LineFields summary) {
  portfolio_summary_ = std::move(summary);
}

// Keys come in a fixed order (format, formatVersion, header, phases, portfolioSummary when
// present, tableBytes, totalMs), whatever the order of the add calls.
std::string RunDocument::text(const LineFields &table_bytes, Milliseconds total) const {
  fmt::memory_buffer out;
  auto it = fmt::appender(out);
  fmt::format_to(it, "{{\"format\":{},\"formatVersion\":{},\"header\":",
                 json_string(run_document_format), run_document_format_version);
  append_json_object(out, header_);
  fmt::format_to(it, ",\n\"phases\":[");
  for (std::size_t i = 0; i < phases_.size(); ++i) {
    const Phase &phase = phases_[i];
    // Each phase starts on its own line, with a comma before every phase except the first.
    fmt::format_to(it, "{}\n{{\"estimate\":", i == 0 ? "" : ",");
    append_json_object(out, phase.estimate);
    // Within a phase, the optional records follow the estimate in the order slack, dump, report,
    // portfolio, each only when set.
    if (phase.slack) {
      fmt::format_to(it, ",\"slack\":[");
      for (std::size_t r = 0; r < phase.slack->size(); ++r) {
        if (r != 0)
          fmt::format_to(it, ",");
        append_json_object(out, (*phase.slack)[r]);
      }
      fmt::format_to(it, "]");
    }
    if (phase.dump) {
      fmt::format_to(it, ",\"dump\":");
      append_dump(out, *phase.dump);
    }
    if (phase.report) {
      fmt::format_to(it, ",\"report\":");
      append_json_object(out, *phase.report);
    }
    if (phase.portfolio) {
      fmt::format_to(it, ",\"portfolio\":");
      append_json_object(out, *phase.portfolio);
    }
    fmt::format_to(it, "}}");
  }
  fmt::format_to(it, "\n],");
  if (portfolio_summary_) {
    fmt::format_to(it, "\n\"portfolioSummary\":");
    append_json_object(out, *portfolio_summary_);
    // The comma is written here because tableBytes always follows.
    fmt::format_to(it, ",");
  }
  fmt::format_to(it, "\n\"tableBytes\":");
  append_json_object(out, table_bytes);
  // Three decimals, as in the text lines; the doubled brace closes the document before its final
  // line feed.
  fmt::format_to(it, ",\"totalMs\":{:.3f}}}\n", total.value);
  return fmt::to_string(out);
}

} // namespace replaykit
