// The bench's command line: the parsed options as one record, and the parser
// that fills it. Nothing else in the bench reads the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "codegen/exchange/construct/first_schedule_strategy.hpp"

namespace replaykit {

struct Arguments {
  std::filesystem::path snapshot;
  // The snapshot path exactly as given, for the header line and messages.
  std::string snapshot_text;
  // The greedy scheduler under `--priority`, or the stream waves of
  // `--stream-words`.
  vexa_codegen::exchange::FirstScheduleStrategy strategy = vexa_codegen::exchange::GreedyStrategy{};
  std::vector<std::uint32_t> phases;
  bool footprint_only = false;
  std::size_t warmup = 0;
  std::size_t iterations = 1;
  bool first_iteration_only = false;
  bool select_widths = false;
  std::optional<std::filesystem::path> write_selected_snapshot;
  bool slack_report = false;
  bool replay_cache = false;
  std::uint32_t relocate_by = 0;
  std::optional<std::size_t> dump_tile;
  std::optional<std::filesystem::path> trace_out;
  bool portfolio = false;
  std::optional<std::filesystem::path> json_out;
  bool no_progress = false;
};

// How parsing ended when it did not produce arguments: the text to print,
// where to print it, and the process's exit status.
struct ParseExit {
  std::string text;
  bool to_stdout = false;
  int status = 2;
};

std::variant<Arguments, ParseExit> parse_arguments(int argc, const char *const *argv);

} // namespace replaykit
