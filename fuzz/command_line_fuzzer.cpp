// Fuzzes the bench's command-line parser with arbitrary argument vectors.
//
// Input encoding: the bytes are the arguments after the program name, each
// ended by a NUL byte ("a.json\0--phase\0003\0" is `a.json --phase 3`); the
// text after the last NUL, if any, is one more argument. Two NULs in a row
// give an empty argument, which a shell can pass too. The program name
// "vexa-tests" is put in front, and vectors of more than 64 arguments are
// dropped unparsed.
//
// Properties, each an abort when broken: the parser returns either arguments
// or its exit, never throws or crashes; an exit is help or version text on
// standard output with status 0, or a diagnostic with the usage on standard
// error with status 2; parsed arguments respect every conflict and
// requirement between the options.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bench/arguments.hpp"
#include "fuzz/fuzz_failure.hpp"

namespace {

using replaykit::Arguments;
using replaykit::ParseExit;
using replaykit_fuzz::require;
using vexa_codegen::exchange::GreedyPriority;
using vexa_codegen::exchange::GreedyStrategy;
using vexa_codegen::exchange::StreamWaveStrategy;

constexpr std::size_t max_arguments = 64;

std::vector<std::string> split_arguments(std::string_view bytes) {
  std::vector<std::string> arguments{"vexa-tests"};
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    arguments.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
  return arguments;
}

void check_exit(const ParseExit &exit) {
  require(!exit.text.empty(), "a parser exit has a text");
  if (exit.status == 0) {
    require(exit.to_stdout, "help and version go to standard output");
    return;
  }
  require(exit.status == 2, "a command-line error exits with status 2");
  require(!exit.to_stdout, "a command-line error goes to standard error");
  require(exit.text.find("Usage: vexa-tests [OPTIONS] SNAPSHOT") != std::string::npos,
          "a command-line error shows the usage");
}

void check_arguments(const Arguments &args) {
  require(args.snapshot == args.snapshot_text, "the snapshot path is the one given");
  require(!args.write_selected_snapshot || args.select_widths,
          "--write-selected-snapshot requires --select-widths");
  require(!args.replay_cache || args.select_widths, "--replay-cache requires --select-widths");
  require(args.relocate_by == 0 || args.replay_cache, "--relocate-by requires --replay-cache");
  const auto *greedy = std::get_if<GreedyStrategy>(&args.strategy);
  const bool streams = std::holds_alternative<StreamWaveStrategy>(args.strategy);
  require(greedy || streams, "the first schedule is greedy or stream waves");
  require(!streams || (!args.select_widths && !args.replay_cache),
          "--stream-words excludes --select-widths and --replay-cache");
  require(!greedy || greedy->priority == GreedyPriority::Combined ||
              (!args.select_widths && !args.replay_cache),
          "--priority excludes --select-widths and --replay-cache");
  require(!args.trace_out || !args.footprint_only, "--trace-out excludes --footprint-only");
  require(!greedy || static_cast<std::uint8_t>(greedy->priority) <= 3,
          "the priority is one of the four");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto arguments =
      split_arguments(std::string_view(reinterpret_cast<const char *>(data), size));
  if (arguments.size() > max_arguments + 1)
    return -1;
  std::vector<const char *> argv;
  argv.reserve(arguments.size());
  for (const auto &argument : arguments)
    argv.push_back(argument.c_str());

  const auto parsed = replaykit::parse_arguments(static_cast<int>(argv.size()), argv.data());
  if (const auto *exit = std::get_if<ParseExit>(&parsed))
    check_exit(*exit);
  else
    check_arguments(std::get<Arguments>(parsed));
  return 0;
}
