// The bench's command line: the parsed options as one record, and the parser
// that fills it. Nothing else in the bench reads the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "codegen/exchange/construct/first_schedule_strategy.hpp"

namespace CLI {
class App;
} // namespace CLI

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
  // The portfolio's worker threads; absent means one per hardware thread.
  std::optional<std::uint32_t> portfolio_jobs;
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

// SNAPSHOT and the bench's options, with their checks and the conflicts
// between them, registered on a command line of its own or of a tool that
// runs the bench in-process (the reducer), so that both take them alike. The
// options write into this object, which must outlive the app's parse.
class BenchOptions {
public:
  explicit BenchOptions(CLI::App &app);
  ~BenchOptions();
  BenchOptions(const BenchOptions &) = delete;
  BenchOptions &operator=(const BenchOptions &) = delete;

  // The parsed arguments, once `app` has parsed a command line.
  Arguments arguments();

private:
  struct Bindings;
  std::unique_ptr<Bindings> bindings_;
};

} // namespace replaykit
