// The bench's command-line convention that flags take no value, shared with
// its companion tools. CLI11 reads "--flag=value" as an override of the
// flag's value, so that "--footprint-only=false" would switch the flag off
// again; such a token is refused before parsing. A "--" ends the options.
#pragma once

#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace replaykit {

// Throws `CLI::ArgumentMismatch` for the first "--flag=value" token naming a
// flag of `app`, so that the parser's usual error path reports it.
inline void reject_flag_values(const CLI::App &app, int argc, const char *const *argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view token = argv[i];
    if (token == "--")
      return;
    const std::size_t equals = token.find('=');
    if (!token.starts_with("--") || equals == std::string_view::npos)
      continue;
    const std::string name(token.substr(2, equals - 2));
    for (const CLI::Option *option : app.get_options())
      if (option->get_expected_max() == 0 && option->check_lname(name))
        throw CLI::ArgumentMismatch("--" + name +
                                    " is a flag and takes no value: " + std::string(token));
  }
}

} // namespace replaykit
