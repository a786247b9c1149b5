// The three output forms. Text rows are padded to the widest cell of each
// column, counted in characters rather than bytes because the arrows are
// UTF-8. CSV has one row per phase with a status column; JSON has the same
// fields per phase and the summary as its own object.
#include "tools/compare/comparison_output.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace replaykit_compare {
namespace {

using replaykit_report::ReportLine;

// `value` in fixed notation with `places` decimals.
std::string decimals(double value, int places) {
  // 400 characters hold any finite double in fixed notation. The largest has about 309 integer
  // digits, plus the few decimals asked for here. If `to_chars` still fails, the text is "n/a".
  std::array<char, 400> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::fixed, places);
  return error == std::errc() ? std::string(buffer.data(), end) : std::string("n/a");
}

std::string count(std::size_t value) { return std::to_string(value); }

// A change with its sign, "+0" for none. The text is built by appending:
// g++ 12 warns falsely about "literal" + std::string.
std::string signed_count(std::uint64_t before, std::uint64_t after) {
  // The operands are ordered so the unsigned subtraction never wraps. For example, before 10 and
  // after 7 gives "-3", and equal values give "+0".
  std::string out(after >= before ? "+" : "-");
  out += std::to_string(after >= before ? after - before : before - after);
  return out;
}

std::string percent_change(std::uint64_t before, std::uint64_t after) {
  // A zero baseline cannot be divided by. Both zero means no change, and any growth from zero has
  // no defined percentage.
  if (before == 0)
    return after == 0 ? "+0.00%" : "n/a";
  // For example, before 200 and after 150 gives -0.25, then "-25.00%". `decimals` supplies the
  // minus sign, so only "+" is prepended for zero or growth.
  const double change =
      (static_cast<double>(after) - static_cast<double>(before)) / static_cast<double>(before);
  std::string out(change >= 0 ? "+" : "");
  out += decimals(change * 100, 2);
  out += '%';
  return out;
}

std::string ratio_text(const std::optional<double> &ratio) {
  return ratio ? decimals(*ratio, 3) : "n/a";
}

// `same` breaks out to the return after the switch, so an unlisted enumerator also yields "same".
const char *verdict_name(Verdict verdict) {
  switch (verdict) {
  case Verdict::better:
    return "better";
  case Verdict::worse:
    return "worse";
  case Verdict::same:
    break;
  }
  return "same";
}

// `both` maps to "compared" through the same fall-out pattern.
const char *side_name(Side side) {
  switch (side) {
  case Side::before_only:
    return "before-only";
  case Side::after_only:
    return "after-only";
  case Side::both:
    break;
  }
  return "compared";
}

std::string from_to(std::uint64_t before, std::uint64_t after) {
  // The arrow is three bytes in UTF-8 but one displayed character, which `display_width` accounts
  // for.
  return std::to_string(before) + " → " + std::to_string(after);
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). "3 → 4" is 7 bytes but width
// 5.
std::size_t display_width(const std::string &text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::vector<std::string> text_row(const PhaseComparison &phase) {
  // A one-sided row has only three cells. The row takes whichever side is present, checking before
  // first.
  if (phase.side != Side::both) {
    const ReportLine &line = phase.before ? *phase.before : *phase.after;
    return {std::to_string(phase.phase), std::to_string(line.transfers),
            phase.side == Side::before_only ? "only in BEFORE" : "only in AFTER"};
  }
  const ReportLine &b = *phase.before;
  const ReportLine &a = *phase.after;
  // The transfer count is shown once when unchanged, otherwise as "before → after".
  const std::string transfers =
      b.transfers == a.transfers ? std::to_string(a.transfers) : from_to(b.transfers, a.transfers);
  return {std::to_string(phase.phase),
          transfers,
          from_to(b.horizon_cycles, a.horizon_cycles),
          signed_count(b.horizon_cycles, a.horizon_cycles),
          percent_change(b.horizon_cycles, a.horizon_cycles),
          verdict_name(phase.horizon),
          from_to(b.lower_bound_gap_cycles, a.lower_bound_gap_cycles),
          signed_count(b.row_words, a.row_words),
          decimals(b.schedule_codegen_median_ms, 3) + " → " +
              decimals(a.schedule_codegen_median_ms, 3),
          phase.time_ratio ? decimals(*phase.time_ratio, 3) + "x" : "n/a",
          phase.time_significant ? "significant" : "noise",
          phase.fingerprint_changed ? "changed" : "same"};
}

std::string format_text(const Comparison &comparison) {
  // The header fixes the column count at 12. `text_row` returns either 12 or 3 cells, so no row
  // indexes past `widths`.
  std::vector<std::vector<std::string>> rows{{"phase", "transfers", "horizon", "cycles", "%",
                                              "verdict", "gap", "rowWords", "median ms", "time",
                                              "timing", "fingerprint"}};
  for (const PhaseComparison &phase : comparison.phases)
    rows.push_back(text_row(phase));
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto &row : rows)
    for (std::size_t column = 0; column < row.size(); ++column)
      widths[column] = std::max(widths[column], display_width(row[column]));

  std::string out;
  for (const auto &row : rows) {
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
      if (column > 0)
        line += "  ";
      line += row[column];
      // Pads each cell to its column width in characters, not bytes, so arrow cells line up.
      line.append(widths[column] - display_width(row[column]), ' ');
    }
    // Strips the padding left after the last cell. This includes the shorter one-sided rows.
    while (line.ends_with(' '))
      line.pop_back();
    out += line + "\n";
  }
  const ComparisonSummary &s = comparison.summary;
  // Uses "phase" only for a count of exactly one.
  out += "compared " + count(s.compared) + (s.compared == 1 ? " phase" : " phases") +
         ": horizons " + count(s.better) + " better, " + count(s.same) + " same, " +
         count(s.worse) + " worse; geometric mean horizon ratio " +
         ratio_text(s.horizon_ratio_geomean) + ", time ratio " + ratio_text(s.time_ratio_geomean);
  // The one-sided tail appears only when some phase lacks a counterpart.
  if (s.before_only + s.after_only > 0)
    out +=
        "; " + count(s.before_only) + " only in BEFORE, " + count(s.after_only) + " only in AFTER";
  return out + "\n";
}

// The per-phase fields shared by CSV and JSON, in column order; empty
// values for the side a phase is missing on.
std::vector<std::pair<std::string, std::string>> record(const PhaseComparison &phase) {
  // Reads any `uint64_t` field through a pointer to member. It gives an empty string when that
  // side is missing.
  const auto figure = [](const std::optional<ReportLine> &line, std::uint64_t ReportLine::*field) {
    return line ? std::to_string((*line).*field) : std::string();
  };
  const auto millis = [](const std::optional<ReportLine> &line) {
    return line ? decimals(line->schedule_codegen_median_ms, 3) : std::string();
  };
  // Fields that compare the two sides are filled only when both exist, and stay empty otherwise.
  const bool both = phase.side == Side::both;
  return {
      {"phase", std::to_string(phase.phase)},
      {"status", side_name(phase.side)},
      {"transfersBefore", figure(phase.before, &ReportLine::transfers)},
      {"transfersAfter", figure(phase.after, &ReportLine::transfers)},
      {"horizonBefore", figure(phase.before, &ReportLine::horizon_cycles)},
      {"horizonAfter", figure(phase.after, &ReportLine::horizon_cycles)},
      {"horizonChangeCycles",
       both ? signed_count(phase.before->horizon_cycles, phase.after->horizon_cycles) : ""},
      {"horizonVerdict", both ? verdict_name(phase.horizon) : ""},
      {"gapBefore", figure(phase.before, &ReportLine::lower_bound_gap_cycles)},
      {"gapAfter", figure(phase.after, &ReportLine::lower_bound_gap_cycles)},
      {"rowWordsBefore", figure(phase.before, &ReportLine::row_words)},
      {"rowWordsAfter", figure(phase.after, &ReportLine::row_words)},
      {"medianMsBefore", millis(phase.before)},
      {"medianMsAfter", millis(phase.after)},
      {"timeRatio", both && phase.time_ratio ? decimals(*phase.time_ratio, 3) : ""},
      {"timeSignificant", both ? (phase.time_significant ? "true" : "false") : ""},
      {"fingerprintChanged", both ? (phase.fingerprint_changed ? "true" : "false") : ""},
  };
}

// The header comes from the first record's keys. With no phases the output is empty, without even
// a header.
std::string format_csv(const Comparison &comparison) {
  std::string out;
  bool header = true;
  for (const PhaseComparison &phase : comparison.phases) {
    const auto fields = record(phase);
    if (header) {
      for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i > 0 ? "," : "") + fields[i].first;
      out += "\n";
      header = false;
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
      out += (i > 0 ? "," : "") + fields[i].second;
    out += "\n";
  }
  return out;
}

// JSON values: the status and verdict are strings, "true"/"false" are
// booleans, numbers stay numbers (signed changes lose their "+"), and a
// missing side's fields are null.
std::string json_value(const std::string &key, const std::string &value) {
  // Empty means the field did not apply, so it becomes null.
  if (value.empty())
    return "null";
  // Only these two keys are quoted. Every other value, including "true" and "false", is emitted
  // bare as a number or boolean.
  if (key == "status" || key == "horizonVerdict")
    return "\"" + value + "\"";
  // Drops the sign JSON does not allow, so "+0" becomes 0. Negative changes keep their "-".
  if (value.starts_with('+'))
    return value.substr(1);
  return value;
}

std::string format_json(const Comparison &comparison) {
  std::string out = "{\"phases\":[";
  for (std::size_t p = 0; p < comparison.phases.size(); ++p) {
    // Starts each phase object with a comma except the first.
    out += p > 0 ? ",{" : "{";
    const auto fields = record(comparison.phases[p]);
    for (std::size_t i = 0; i < fields.size(); ++i)
      out += (i > 0 ? ",\"" : "\"") + fields[i].first +
             "\":" + json_value(fields[i].first, fields[i].second);
    out += "}";
  }
  const ComparisonSummary &s = comparison.summary;
  // The summary ratios carry 6 decimals here, against 3 in the text form, and become null when
  // absent.
  const auto optional_ratio = [](const std::optional<double> &ratio) {
    return ratio ? decimals(*ratio, 6) : std::string("null");
  };
  out += "],\"summary\":{\"compared\":" + count(s.compared) +
         ",\"beforeOnly\":" + count(s.before_only) + ",\"afterOnly\":" + count(s.after_only) +
         ",\"better\":" + count(s.better) + ",\"same\":" + count(s.same) +
         ",\"worse\":" + count(s.worse) +
         ",\"horizonRatioGeomean\":" + optional_ratio(s.horizon_ratio_geomean) +
         ",\"timeRatioGeomean\":" + optional_ratio(s.time_ratio_geomean) + "}}\n";
  return out;
}

} // namespace

std::string format_comparison(const Comparison &comparison, OutputFormat format) {
  // Text is the result for `text` and for any value the switch does not name.
  switch (format) {
  case OutputFormat::csv:
    return format_csv(comparison);
  case OutputFormat::json:
    return format_json(comparison);
  case OutputFormat::text:
    break;
  }
  return format_text(comparison);
}

} // namespace replaykit_compare
