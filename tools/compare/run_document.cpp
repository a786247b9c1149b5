// Reading the run document with simdjson's DOM: a document is small (one
// record per phase), and its fields are looked up by name, so their order
// does not matter. Every report field must be present with its type: a
// document cut short or edited by hand is refused rather than half read.
#include "tools/compare/run_document.hpp"

#include <cstdint>

#include <simdjson.h>

namespace replaykit_report {
namespace {

constexpr std::string_view format_name = "replaykit-run";
constexpr std::uint64_t format_version = 1;

using Element = simdjson::dom::element;

std::string missing(std::uint64_t index, std::string_view key, std::string_view kind) {
  return "phase entry " + std::to_string(index) + " has no " + std::string(kind) + " \"" +
         std::string(key) + "\" in its report";
}

std::expected<ReportLine, std::string> read_report(Element report, std::uint64_t index) {
  ReportLine line;
  struct Count {
    std::string_view key;
    std::uint64_t *value;
  };
  std::uint64_t phase = 0;
  const Count counts[] = {
      {"phase", &phase},
      {"transfers", &line.transfers},
      {"destinations", &line.destinations},
      {"initialHorizonCycles", &line.initial_horizon_cycles},
      {"horizonCycles", &line.horizon_cycles},
      {"endpointLowerBoundCycles", &line.endpoint_lower_bound_cycles},
      {"lowerBoundGapCycles", &line.lower_bound_gap_cycles},
      {"neighborhoodImprovements", &line.neighborhood_improvements},
      {"rowWords", &line.row_words},
      {"maximumRowWords", &line.maximum_row_words},
  };
  for (const Count &count : counts)
    if (report[count.key].get_uint64().get(*count.value) != simdjson::SUCCESS)
      return std::unexpected(missing(index, count.key, "unsigned integer"));
  if (phase > UINT32_MAX)
    return std::unexpected(missing(index, "phase", "32-bit"));
  line.phase = static_cast<std::uint32_t>(phase);

  struct Duration {
    std::string_view key;
    double *value;
  };
  const Duration durations[] = {
      {"scheduleCodegenMinMs", &line.schedule_codegen_min_ms},
      {"scheduleCodegenMedianMs", &line.schedule_codegen_median_ms},
      {"scheduleCodegenP95Ms", &line.schedule_codegen_p95_ms},
      {"scheduleCodegenMaxMs", &line.schedule_codegen_max_ms},
      {"validationMedianMs", &line.validation_median_ms},
  };
  for (const Duration &duration : durations)
    if (report[duration.key].get_double().get(*duration.value) != simdjson::SUCCESS)
      return std::unexpected(missing(index, duration.key, "number"));

  if (report["reused"].get_bool().get(line.reused) != simdjson::SUCCESS)
    return std::unexpected(missing(index, "reused", "boolean"));
  std::string_view fingerprint;
  if (report["rowFingerprint"].get_string().get(fingerprint) != simdjson::SUCCESS)
    return std::unexpected(missing(index, "rowFingerprint", "string"));
  line.row_fingerprint = std::string(fingerprint);
  std::string_view invariants;
  if (report["invariants"].get_string().get(invariants) != simdjson::SUCCESS ||
      invariants != "PASS")
    return std::unexpected(missing(index, "invariants", "\"PASS\""));
  return line;
}

std::expected<BenchOutput, std::string> read_document(Element root) {
  std::string_view format;
  if (root["format"].get_string().get(format) != simdjson::SUCCESS || format != format_name)
    return std::unexpected(std::string("is JSON but not a replaykit run document (no \"format\": "
                                       "\"replaykit-run\")"));
  std::uint64_t version = 0;
  if (root["formatVersion"].get_uint64().get(version) != simdjson::SUCCESS ||
      version != format_version)
    return std::unexpected("has run document format version " +
                           (version == 0 ? std::string("(none)") : std::to_string(version)) +
                           "; this replaykit-compare reads version " +
                           std::to_string(format_version));

  BenchOutput output;
  std::uint64_t iterations = 0;
  if (root["header"]["iterations"].get_uint64().get(iterations) == simdjson::SUCCESS)
    output.iterations = iterations;
  simdjson::dom::array phases;
  if (root["phases"].get_array().get(phases) != simdjson::SUCCESS)
    return std::unexpected(std::string("has no \"phases\" array"));
  std::uint64_t index = 0;
  for (Element phase : phases) {
    Element report;
    // A footprint-only run has estimates and no reports.
    if (phase["report"].get(report) == simdjson::SUCCESS) {
      auto line = read_report(report, index);
      if (!line)
        return std::unexpected(line.error());
      output.reports.push_back(std::move(*line));
    }
    ++index;
  }
  return output;
}

} // namespace

std::optional<std::expected<BenchOutput, std::string>> parse_run_document(std::string_view text) {
  // Text output starts with its header (or a log line); only a whole text
  // that parses as one JSON value is taken for a document. JSON log lines
  // are one value per line, which does not parse as a single document.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '{')
    return std::nullopt;
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(text);
  Element root;
  if (parser.parse(padded).get(root) != simdjson::SUCCESS)
    return std::nullopt;
  return read_document(root);
}

} // namespace replaykit_report
