/*
 * Renders a ContextError as text: an Error line, and when there are causes, a Caused by block with
 * each cause indented four spaces and numbered from 0 only when there are two or more.
 */
#include "bench/context_error.hpp"

#include <fmt/format.h>

namespace replaykit {

std::string render(const ContextError &error) {
  std::string text = fmt::format("Error: {}\n", error.message);
  if (error.causes.empty())
    return text;
  text += "\nCaused by:\n";
  for (std::size_t i = 0; i < error.causes.size(); ++i) {
    if (error.causes.size() == 1)
      text += fmt::format("    {}\n", error.causes[i]);
    else
      text += fmt::format("    {}: {}\n", i, error.causes[i]);
  }
  return text;
}

} // namespace replaykit
