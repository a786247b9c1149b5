// The whole run as one JSON document (--json-out), for CI systems and
// dashboards that want the run as data rather than lines to parse. It holds
// the same records as the text output, typed: the header, per selected phase
// its estimate, slack and dump records (when asked for), report and
// portfolio line, the portfolio summary, then the table-bytes line and the
// total. Every record comes from the same fields as its text line, so the two
// never disagree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/line_fields.hpp"
#include "bench/tile_dump.hpp"

namespace replaykit {

// The document's "format" value and the version of its layout, which grows
// when a reader of the previous layout would misread the new one.
inline constexpr std::string_view run_document_format = "replaykit-run";
inline constexpr std::uint64_t run_document_format_version = 1;

class RunDocument {
public:
  explicit RunDocument(LineFields header) : header_(std::move(header)) {}

  // Starts the next phase with its estimate line's fields.
  void add_estimate(LineFields estimate);
  // The current phase's slack records, report, portfolio line and dump.
  void add_slack(std::vector<LineFields> records);
  void add_dump(TileDump dump);
  void add_report(LineFields report);
  void add_portfolio(LineFields portfolio);
  // The portfolio summary line's fields, after the last phase.
  void add_portfolio_summary(LineFields summary);

  // The document, ending in a line feed, closed by the table-bytes fields
  // and the run's total time.
  std::string text(const LineFields &table_bytes, Milliseconds total) const;

private:
  struct Phase {
    LineFields estimate;
    std::optional<std::vector<LineFields>> slack;
    std::optional<TileDump> dump;
    std::optional<LineFields> report;
    std::optional<LineFields> portfolio;
  };

  Phase &current();

  LineFields header_;
  std::vector<Phase> phases_;
  std::optional<LineFields> portfolio_summary_;
};

} // namespace replaykit
