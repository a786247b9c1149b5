// A comparison written for people (aligned text rows), spreadsheets (CSV)
// and dashboards (JSON). Every figure is printed with a fixed number of
// decimals, so the same two runs always give the same bytes.
#pragma once

#include <string>

#include "tools/compare/phase_comparison.hpp"

namespace replaykit_compare {

enum class OutputFormat { text, csv, json };

std::string format_comparison(const Comparison &comparison, OutputFormat format);

} // namespace replaykit_compare
