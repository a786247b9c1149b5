// Slack records are built per tile and port from the tile's activity list:
// tx holds the sends and the cycles the tile is busy as a paired partner, rx
// holds the receives. Only positive gaps count, so overlapping or touching
// payloads add nothing; an address discontinuity is a payload that does not
// start where the previous one ended, or one whose end does not fit 32 bits.
#include "bench/slack_report.hpp"

#include <algorithm>
#include <limits>

namespace replaykit {
namespace {

using vexa_codegen::exchange::ExchangeActivity;
using vexa_codegen::exchange::ExchangeActivityKind;

constexpr std::size_t reported_endpoints = 8;

bool on_port(const ExchangeActivity &activity, SlackPort port) {
  const bool receive = activity.kind == ExchangeActivityKind::Receive;
  return port == SlackPort::Rx ? receive : !receive;
}

bool continues(const ExchangeActivity &before, const ExchangeActivity &after) {
  const std::uint64_t end = std::uint64_t{before.address} + 4 * std::uint64_t{before.words};
  return end <= std::numeric_limits<std::uint32_t>::max() && end == after.address;
}

// The record of `activities` (one port of one tile, at least one activity),
// sorted here by start.
SlackRecord endpoint_record(std::size_t tile, SlackPort port,
                            std::vector<const ExchangeActivity *> activities) {
  std::stable_sort(activities.begin(), activities.end(),
                   [](const auto *a, const auto *b) { return a->start < b->start; });
  SlackRecord record{
      .end = activities.back()->end, .tile = tile, .port = port, .transfers = activities.size()};
  for (std::size_t i = 0; i < activities.size(); ++i) {
    const ExchangeActivity &current = *activities[i];
    record.payload_cycles += current.end - current.start;
    if (i == 0)
      continue;
    const ExchangeActivity &previous = *activities[i - 1];
    if (current.start > previous.end) {
      const std::uint32_t gap = current.start - previous.end;
      record.internal_gap_cycles += gap;
      record.largest_gap = std::max(record.largest_gap, gap);
    }
    if (!continues(previous, current))
      ++record.address_discontinuities;
  }
  return record;
}

} // namespace

std::vector<SlackRecord> slack_records(const vexa_codegen::exchange::PhysicalExchangePhase &phase) {
  std::vector<SlackRecord> records;
  for (std::size_t tile = 0; tile < phase.activities.size(); ++tile) {
    for (SlackPort port : {SlackPort::Tx, SlackPort::Rx}) {
      std::vector<const ExchangeActivity *> selected;
      for (const ExchangeActivity &activity : phase.activities[tile])
        if (on_port(activity, port))
          selected.push_back(&activity);
      if (!selected.empty())
        records.push_back(endpoint_record(tile, port, std::move(selected)));
    }
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const SlackRecord &a, const SlackRecord &b) { return a.end > b.end; });
  return records;
}

std::vector<LineFields> slack_fields(const vexa_codegen::exchange::PhysicalExchangePhase &phase) {
  const auto records = slack_records(phase);
  std::vector<LineFields> lines;
  for (std::size_t i = 0; i < std::min(records.size(), reported_endpoints); ++i) {
    const SlackRecord &r = records[i];
    lines.push_back({
        {"phase", std::uint64_t{phase.phase}},
        {"tile", std::uint64_t{r.tile}},
        {"port", std::string(r.port == SlackPort::Tx ? "tx" : "rx")},
        {"end", std::uint64_t{r.end}},
        {"payloadCycles", r.payload_cycles},
        {"transfers", std::uint64_t{r.transfers}},
        {"internalGapCycles", r.internal_gap_cycles},
        {"largestGap", std::uint64_t{r.largest_gap}},
        {"addressDiscontinuities", std::uint64_t{r.address_discontinuities}},
    });
  }
  return lines;
}

std::string slack_lines(std::span<const LineFields> records) {
  std::string lines;
  for (const LineFields &record : records)
    lines += text_line(slack_prefix, record);
  return lines;
}

std::string slack_lines(const vexa_codegen::exchange::PhysicalExchangePhase &phase) {
  return slack_lines(slack_fields(phase));
}

} // namespace replaykit
