// The progress line: while a run is long (whole boards, many iterations, the
// portfolio), one self-rewriting line on standard error says where it is —
// the phase, the run, the portfolio candidate and the elapsed time. It is
// drawn only on a terminal, and standard output is routed through it so that
// it is erased before any output or log line is written: those lines are
// byte for byte what they are without it, and never torn.
//
// Drawing happens outside every timed interval: the main thread only records
// where it is (a short critical section) and draws at most between runs; a
// ticker thread redraws a few times a second so that the elapsed time and
// the candidate move during a long run, on the other core.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <sys/types.h>

#include "bench/timing.hpp"

namespace replaykit {

// Which kind of work a phase is doing.
enum class ProgressStage : std::uint8_t {
  Estimate,    // the storage estimate
  Preparation, // the width path's recipe cache being filled before timing
  Warmup,      // an untimed run
  Timed,       // a timed run
};

// Where the run is, as the line shows it.
struct ProgressState {
  // 1-based position among the selected phases, and their count.
  std::size_t phase_position = 0;
  std::size_t phase_count = 0;
  std::uint32_t phase_id = 0;
  ProgressStage stage = ProgressStage::Estimate;
  // 1-based number of the warm-up or timed run, and how many there are.
  std::size_t run_number = 0;
  std::size_t run_count = 0;
  // The portfolio candidate started last; empty when there is none.
  std::string candidate;
};

// The line's text for `state` after `elapsed`, cut to fit `columns` (one
// column is kept free, so that the terminal never wraps it).
std::string progress_text(const ProgressState &state, Clock::duration elapsed, std::size_t columns);

// Whether the line should be shown: standard error is a terminal, the `CI`
// variable is absent and --no-progress was not given.
bool progress_line_wanted(bool no_progress);

class ProgressLine {
public:
  // Draws on standard error. When standard output is a terminal too, the
  // stream `output()` returns writes to it and erases the line first.
  ProgressLine();
  // Erases the line, stops drawing and closes `output()`.
  ~ProgressLine();
  ProgressLine(const ProgressLine &) = delete;
  ProgressLine &operator=(const ProgressLine &) = delete;

  // The stream the run's standard-output lines go to.
  std::FILE *output() const { return output_; }

  void phase(std::size_t position, std::size_t count, std::uint32_t id);
  void stage(ProgressStage stage, std::size_t run_number = 0, std::size_t run_count = 0);
  // Safe to call inside a timed interval and from the portfolio's worker
  // threads: it only records a copy of the name.
  void candidate(std::string_view name);

  // Flushes the output, erases the line and stops drawing for good;
  // `output()` stays usable.
  void finish();

private:
  static ssize_t write_output(void *cookie, const char *data, std::size_t size);
  void tick();
  // Draws the current state if the last drawing is old enough and standard
  // output stands at a line start.
  void draw_if_due();
  void erase_locked();

  const Clock::time_point start_ = Clock::now();
  std::FILE *output_ = stdout;

  std::mutex state_mutex_;
  ProgressState state_;

  // Held while drawing or writing standard output to the terminal.
  std::mutex terminal_mutex_;
  bool visible_ = false;
  bool stopped_ = false;
  bool output_at_line_start_ = true;
  std::optional<Clock::time_point> last_draw_;

  std::mutex ticker_mutex_;
  std::condition_variable ticker_wake_;
  bool stopping_ = false;
  std::thread ticker_;
};

} // namespace replaykit
