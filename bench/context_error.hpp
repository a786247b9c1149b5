// The driver's error value: an outermost message over a chain of causes, and
// the layout in which a failed run reports it on standard error.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace replaykit {

struct ContextError {
  std::string message;
  // Underlying causes, outermost first.
  std::vector<std::string> causes;
};

// An error that is its own whole message, without underlying causes.
inline ContextError plain_error(std::string message) {
  return ContextError{std::move(message), {}};
}

// "Error: " and the message; then, when there are causes, a blank line,
// "Caused by:" and the causes indented one per line, numbered when there is
// more than one.
std::string render(const ContextError &error);

} // namespace replaykit
