// Reading report and header lines: a line is split at single spaces into
// key=value fields, and each field's key and value form are checked against
// the report line's fixed layout, so a log line that happens to carry
// "phase=" fields is never taken for a report line.
#include "tools/compare/report_format.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace replaykit_report {
namespace {

// Rejects an empty value and any sign or space, so only bare decimal digits reach from_chars.
bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> unsigned_value(std::string_view text) {
  if (!is_digits(text))
    return std::nullopt;
  std::uint64_t value = 0;
  // A value past 2^64 − 1, such as "18446744073709551616", gives result_out_of_range and is
  // refused.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Durations are printed as decimal milliseconds with exactly three decimals.
std::optional<double> milliseconds_value(std::string_view text) {
  // "12.345" is accepted. "12.3", ".345", "12" and "-1.000" are refused, since the text form
  // always prints three decimals.
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || !is_digits(text.substr(0, point)) ||
      text.size() - point - 1 != 3 || !is_digits(text.substr(point + 1)))
    return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Exactly 16 lowercase hex digits; uppercase is refused.
bool is_fingerprint(std::string_view text) {
  return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The line's fields split at single spaces; a trailing carriage return (a
// file saved with CRLF line ends) is dropped.
std::vector<std::string_view> fields(std::string_view line) {
  if (line.ends_with('\r'))
    line.remove_suffix(1);
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    // At the last field, space is npos and substr clamps to the end. Two adjacent spaces produce
    // an empty field, which then fails the key check.
    const std::size_t space = line.find(' ', start);
    out.push_back(line.substr(start, space - start));
    if (space == std::string_view::npos)
      return out;
    start = space + 1;
  }
}

// Order matters: parse_report_line matches field i against key i, and the value indexes below (0,
// 1–9, 10–14, 15, 16, 17) follow this list.
constexpr std::array<std::string_view, 18> report_keys{
    "phase",
    "transfers",
    "destinations",
    "initialHorizonCycles",
    "horizonCycles",
    "endpointLowerBoundCycles",
    "lowerBoundGapCycles",
    "neighborhoodImprovements",
    "rowWords",
    "maximumRowWords",
    "scheduleCodegenMinMs",
    "scheduleCodegenMedianMs",
    "scheduleCodegenP95Ms",
    "scheduleCodegenMaxMs",
    "validationMedianMs",
    "reused",
    "rowFingerprint",
    "invariants",
};

} // namespace

std::optional<ReportLine> parse_report_line(std::string_view line) {
  const auto parts = fields(line);
  if (parts.size() != report_keys.size())
    return std::nullopt;
  std::array<std::string_view, report_keys.size()> values;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view key = report_keys[i];
    // The key must be followed by '=' and at least one value character. "phases=3" fails for key
    // "phase" because the next character is 's', and "phase=" fails for lack of a value.
    if (!parts[i].starts_with(key) || parts[i].size() <= key.size() || parts[i][key.size()] != '=')
      return std::nullopt;
    values[i] = parts[i].substr(key.size() + 1);
  }

  ReportLine report;
  // The trailing nullptr ends the loop below. Entry i fills from values[i + 1], so the nine counts
  // take values[1] to values[9].
  std::array<std::uint64_t *, 10> counts{&report.transfers,
                                         &report.destinations,
                                         &report.initial_horizon_cycles,
                                         &report.horizon_cycles,
                                         &report.endpoint_lower_bound_cycles,
                                         &report.lower_bound_gap_cycles,
                                         &report.neighborhood_improvements,
                                         &report.row_words,
                                         &report.maximum_row_words,
                                         nullptr};
  const auto phase = unsigned_value(values[0]);
  // The phase is parsed as 64 bits and refused above UINT32_MAX before narrowing, so a large value
  // is never silently truncated.
  if (!phase || *phase > UINT32_MAX)
    return std::nullopt;
  report.phase = static_cast<std::uint32_t>(*phase);
  for (std::size_t i = 0; counts[i] != nullptr; ++i) {
    const auto count = unsigned_value(values[i + 1]);
    if (!count)
      return std::nullopt;
    *counts[i] = *count;
  }
  std::array<double *, 5> durations{&report.schedule_codegen_min_ms,
                                    &report.schedule_codegen_median_ms,
                                    &report.schedule_codegen_p95_ms,
                                    &report.schedule_codegen_max_ms, &report.validation_median_ms};
  for (std::size_t i = 0; i < durations.size(); ++i) {
    const auto duration = milliseconds_value(values[10 + i]);
    if (!duration)
      return std::nullopt;
    *durations[i] = *duration;
  }
  // Only the exact words are accepted; "True" or "1" makes the line not a report line.
  if (values[15] != "true" && values[15] != "false")
    return std::nullopt;
  report.reused = values[15] == "true";
  if (!is_fingerprint(values[16]) || values[17] != "PASS")
    return std::nullopt;
  report.row_fingerprint = std::string(values[16]);
  return report;
}

std::optional<std::uint64_t> parse_header_iterations(std::string_view line) {
  if (line.ends_with('\r'))
    line.remove_suffix(1);
  // The snapshot path may hold spaces: the header is recognised by its
  // start and its fixed last fields.
  if (!line.starts_with("snapshot="))
    return std::nullopt;
  // rfind takes the last occurrence, since the snapshot path may itself contain " iterations=".
  // warmup must come before iterations; a missing warmup gives npos, which is greater than any
  // position and so is refused.
  const std::size_t iterations = line.rfind(" iterations=");
  const std::size_t repeat_aware = line.rfind(" repeatAware=");
  if (iterations == std::string_view::npos || repeat_aware == std::string_view::npos ||
      repeat_aware < iterations || line.rfind(" warmup=") > iterations)
    return std::nullopt;
  const std::size_t start = iterations + std::string_view(" iterations=").size();
  // For "snapshot=a b.json tiles=4 phases=2 warmup=1 iterations=10 repeatAware=true", the text
  // between the two keys is "10".
  return unsigned_value(line.substr(start, repeat_aware - start));
}

BenchOutput parse_bench_output(std::string_view text) {
  BenchOutput output;
  std::size_t start = 0;
  // The last line is read even without a trailing newline. A final '\n' ends the loop without an
  // extra empty line.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // A report line is tried first. Only the first header's iteration count is kept; later header
    // lines are ignored.
    if (auto report = parse_report_line(line))
      output.reports.push_back(std::move(*report));
    else if (auto iterations = parse_header_iterations(line); iterations && !output.iterations)
      output.iterations = iterations;
    start = end + 1;
  }
  return output;
}

} // namespace replaykit_report
