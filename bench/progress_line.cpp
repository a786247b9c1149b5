// The progress line's drawing: "\r", the text and an erase-to-end-of-line,
// so that a shorter text leaves nothing of a longer one behind; erasing is
// "\r" and the erase alone. Both go straight to the file descriptor with
// write(2): standard error is unbuffered anyway, and a single write keeps
// one drawing in one piece.
#include "bench/progress_line.hpp"

#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace replaykit {
namespace {

// At most four drawings a second: enough for the elapsed time to move,
// little enough to cost nothing next to a run.
constexpr auto redraw_interval = std::chrono::milliseconds(250);
constexpr std::size_t fallback_columns = 80;
constexpr std::string_view erase_to_line_end = "\x1b[K";
constexpr std::string_view erase_line = "\r\x1b[K";

// Writes all of `text`, retrying after interruptions; gives up silently on
// any other error, since a progress line must never end the run.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::size_t terminal_columns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
    return fallback_columns;
  return size.ws_col;
}

std::string elapsed_text(Clock::duration elapsed) {
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100;
  if (tenths < 600)
    return fmt::format("{}.{}s", tenths / 10, tenths % 10);
  const auto seconds = tenths / 10;
  return fmt::format("{}m{:02}s", seconds / 60, seconds % 60);
}

std::string stage_text(const ProgressState &state) {
  switch (state.stage) {
  case ProgressStage::Estimate:
    return "estimate";
  case ProgressStage::Preparation:
    return "filling recipe cache";
  case ProgressStage::Warmup:
    return fmt::format("warm-up {}/{}", state.run_number, state.run_count);
  case ProgressStage::Timed:
    return fmt::format("timed {}/{}", state.run_number, state.run_count);
  }
  return {};
}

} // namespace

std::string progress_text(const ProgressState &state, Clock::duration elapsed,
                          std::size_t columns) {
  std::string text = fmt::format("phase {}/{} (ID {}) | {}", state.phase_position,
                                 state.phase_count, state.phase_id, stage_text(state));
  if (!state.candidate.empty())
    text += fmt::format(" | candidate {}", state.candidate);
  text += " | " + elapsed_text(elapsed);
  const std::size_t fits = columns > 0 ? columns - 1 : 0;
  if (text.size() > fits)
    text.resize(fits);
  return text;
}

bool progress_line_wanted(bool no_progress) {
  return !no_progress && ::isatty(STDERR_FILENO) == 1 && std::getenv("CI") == nullptr;
}

ProgressLine::ProgressLine() {
  // Only output to the same kind of device can tear the line; output to a
  // file or a pipe goes to the usual stream.
  if (::isatty(STDOUT_FILENO) == 1) {
    std::fflush(stdout);
    const cookie_io_functions_t functions{
        .read = nullptr, .write = &ProgressLine::write_output, .seek = nullptr, .close = nullptr};
    if (std::FILE *stream = ::fopencookie(this, "w", functions)) {
      // Line by line, as standard output is on a terminal.
      std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
      output_ = stream;
    }
  }
  ticker_ = std::thread([this] { tick(); });
}

ProgressLine::~ProgressLine() {
  finish();
  if (output_ != stdout)
    std::fclose(output_);
}

ssize_t ProgressLine::write_output(void *cookie, const char *data, std::size_t size) {
  auto &line = *static_cast<ProgressLine *>(cookie);
  const std::lock_guard lock(line.terminal_mutex_);
  line.erase_locked();
  if (!write_all(STDOUT_FILENO, std::string_view(data, size)))
    return -1;
  if (size > 0)
    line.output_at_line_start_ = data[size - 1] == '\n';
  return static_cast<ssize_t>(size);
}

void ProgressLine::phase(std::size_t position, std::size_t count, std::uint32_t id) {
  {
    const std::lock_guard lock(state_mutex_);
    state_ = {.phase_position = position,
              .phase_count = count,
              .phase_id = id,
              .stage = ProgressStage::Estimate,
              .run_number = 0,
              .run_count = 0,
              .candidate = {}};
  }
  draw_if_due();
}

void ProgressLine::stage(ProgressStage stage, std::size_t run_number, std::size_t run_count) {
  {
    const std::lock_guard lock(state_mutex_);
    state_.stage = stage;
    state_.run_number = run_number;
    state_.run_count = run_count;
    state_.candidate = {};
  }
  draw_if_due();
}

void ProgressLine::candidate(std::string_view name) {
  const std::lock_guard lock(state_mutex_);
  state_.candidate.assign(name);
}

void ProgressLine::finish() {
  if (!ticker_.joinable())
    return;
  {
    const std::lock_guard lock(ticker_mutex_);
    stopping_ = true;
  }
  ticker_wake_.notify_all();
  ticker_.join();
  std::fflush(output_);
  const std::lock_guard lock(terminal_mutex_);
  stopped_ = true;
  erase_locked();
}

void ProgressLine::tick() {
  std::unique_lock lock(ticker_mutex_);
  while (!ticker_wake_.wait_for(lock, redraw_interval, [this] { return stopping_; })) {
    lock.unlock();
    draw_if_due();
    lock.lock();
  }
}

void ProgressLine::draw_if_due() {
  const std::lock_guard terminal(terminal_mutex_);
  const auto now = Clock::now();
  // The first state is drawn at once; later ones wait for the interval, and
  // the ticker brings them out. A line of standard output that is not
  // finished yet is never interrupted.
  if (stopped_ || !output_at_line_start_ || (last_draw_ && now - *last_draw_ < redraw_interval))
    return;
  ProgressState state;
  {
    const std::lock_guard lock(state_mutex_);
    state = state_;
  }
  if (state.phase_count == 0)
    return;
  const std::string text = progress_text(state, now - start_, terminal_columns(STDERR_FILENO));
  if (write_all(STDERR_FILENO, fmt::format("\r{}{}", text, erase_to_line_end))) {
    visible_ = true;
    last_draw_ = now;
  }
}

void ProgressLine::erase_locked() {
  if (!visible_)
    return;
  write_all(STDERR_FILENO, erase_line);
  visible_ = false;
}

} // namespace replaykit
