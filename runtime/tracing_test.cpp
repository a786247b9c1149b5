// init_tracing as a program uses it: each case runs in a child process with its
// own environment and standard output connected to a pipe, prints report lines
// with fmt around emitted events, and the parent checks the lines in order.
// Child processes keep the process-wide sink out of the other tests.
#include "runtime/tracing.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "runtime/log.hpp"

namespace vexa_runtime {
namespace {

int evaluations = 0;

int counted(int value) {
  ++evaluations;
  return value;
}

// What the child does after the bench's set-up: report lines interleaved with
// events of two levels, then, where a sink was installed, a second
// initialisation that asks for trace and JSON, which must change nothing.
void emit_sample_run(bool initialised) {
  fmt::print(stdout, "report=1\n");
  VEXA_EVENT(LogLevel::Info, "vexa_codegen::exchange::reuse", "recipe replayed",
             field("phase", counted(4)));
  VEXA_EVENT(LogLevel::Debug, "vexa_exchange", "route chosen", field("tile", counted(9)));
  fmt::print(stdout, "report=2\n");
  if (initialised) {
    setenv("VEXA_LOG", "trace", 1);
    setenv("VEXA_LOG_FORMAT", "json", 1);
    init_tracing();
  }
  VEXA_EVENT(LogLevel::Trace, "vexa_exchange", "after second init", field("tile", counted(1)));
  fmt::print(stdout, "evaluations={}\n", evaluations);
}

// Runs the sample in a child with the given environment; returns its output.
std::string run_child(std::optional<const char *> filter, std::optional<const char *> format) {
  int pipe_ends[2];
  EXPECT_EQ(pipe(pipe_ends), 0);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    if (filter)
      setenv("VEXA_LOG", *filter, 1);
    else
      unsetenv("VEXA_LOG");
    if (format)
      setenv("VEXA_LOG_FORMAT", *format, 1);
    else
      unsetenv("VEXA_LOG_FORMAT");
    // The bench installs the sink only when the filter variable is present.
    const bool filter_present = std::getenv("VEXA_LOG") != nullptr;
    if (filter_present)
      init_tracing();
    emit_sample_run(filter_present);
    std::fflush(stdout);
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string output;
  char buffer[4096];
  ssize_t count = 0;
  while ((count = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<std::size_t>(count));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return output;
}

const std::string time_stamp = R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z)";
const std::string info_text =
    time_stamp + R"(  INFO vexa_codegen::exchange::reuse: recipe replayed phase=4\n)";
const std::string debug_text = time_stamp + R"( DEBUG vexa_exchange: route chosen tile=9\n)";

void expect_output(const std::string &output, const std::string &pattern) {
  EXPECT_TRUE(std::regex_match(output, std::regex(pattern))) << output;
}

TEST(InitTracing, WithoutFilterVariableNothingIsLogged) {
  EXPECT_EQ(run_child(std::nullopt, "json"), "report=1\nreport=2\nevaluations=0\n");
}

TEST(InitTracing, TextLinesInterleaveWithReportLines) {
  expect_output(run_child("debug", std::nullopt),
                "report=1\n" + info_text + debug_text + "report=2\nevaluations=2\n");
  // Only the exact lower-case value selects JSON.
  expect_output(run_child("debug", "JSON"),
                "report=1\n" + info_text + debug_text + "report=2\nevaluations=2\n");
}

TEST(InitTracing, JsonLines) {
  expect_output(run_child("vexa_exchange=debug,info", "json"),
                "report=1\n"
                R"(\{"timestamp":")" +
                    time_stamp +
                    R"(","level":"INFO","target":"vexa_codegen::exchange::reuse",)"
                    R"("message":"recipe replayed","fields":\{"phase":4\}\}\n)"
                    R"(\{"timestamp":")" +
                    time_stamp +
                    R"(","level":"DEBUG","target":"vexa_exchange",)"
                    R"("message":"route chosen","fields":\{"tile":9\}\}\n)"
                    "report=2\nevaluations=2\n");
}

TEST(InitTracing, FilteredEventsBuildNoFields) {
  // The first filter is kept: the debug event and the trace event after the
  // second initialisation are dropped without evaluating their fields.
  expect_output(run_child("info", std::nullopt),
                "report=1\n" + info_text + "report=2\nevaluations=1\n");
  expect_output(run_child("vexa_codegen=info", std::nullopt),
                "report=1\n" + info_text + "report=2\nevaluations=1\n");
}

TEST(InitTracing, UnreadableFilterFallsBackToInfo) {
  expect_output(run_child("vexa_exchange=loud", std::nullopt),
                "report=1\n" + info_text + "report=2\nevaluations=1\n");
}

TEST(InitTracing, EmptyFilterInstallsTheSinkForErrors) {
  // Nothing here is an error, so nothing passes; the second initialisation is
  // still ignored because a sink is installed.
  EXPECT_EQ(run_child("", "json"), "report=1\nreport=2\nevaluations=0\n");
}

} // namespace
} // namespace vexa_runtime
