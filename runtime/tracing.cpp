// Environment-driven installation of the log sink.
#include "runtime/tracing.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "runtime/log_sink.hpp"

namespace vexa_runtime {

// The no-argument form writes to standard output.
void init_tracing() { init_tracing(stdout); }

void init_tracing(std::FILE *out) {
  try {
    const char *filter_text = std::getenv("VEXA_LOG");
    // An absent variable is parsed as the empty string. A value that fails to parse falls back to
    // an info filter.
    auto filter = LogFilter::parse(filter_text != nullptr ? filter_text : "");
    if (!filter)
      filter = LogFilter(LogLevel::Info);
    const LogFormat format = log_format_from(std::getenv("VEXA_LOG_FORMAT"));
    // The install result is ignored: if a sink already exists, the new one is dropped and the
    // first configuration stays.
    install_log_sink(std::make_unique<LogSink>(std::move(*filter), format, out));
  } catch (const std::exception &error) {
    // A thrown error is reported and swallowed, so the run goes on without logging.
    std::fprintf(stderr, "logging not enabled: %s\n", error.what());
  }
}

} // namespace vexa_runtime
