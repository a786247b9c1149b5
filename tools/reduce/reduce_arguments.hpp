// The reducer's command line: the bench's SNAPSHOT and options, taken by the
// bench's own option registration, and the reducer's own options.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>

#include "bench/arguments.hpp"
#include "tools/reduce/criterion.hpp"

namespace replaykit_reduce {

struct ReduceArguments {
  // SNAPSHOT and the options every candidate's bench run takes.
  replaykit::Arguments bench;
  std::filesystem::path output;
  // The output path as the command line gave it, for messages.
  std::string output_shown;
  Criterion criterion = SameFailure{};
  std::size_t jobs = 1;
};

// The arguments, or how parsing ended without them (help, or a command-line
// error with exit status 2 and the usage).
std::variant<ReduceArguments, replaykit::ParseExit> parse_reduce_arguments(int argc,
                                                                           const char *const *argv);

} // namespace replaykit_reduce
