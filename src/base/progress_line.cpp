// The progress line's state lives on the heap and is never destroyed: a run
// that exits in the middle (fatal, exit) may leave the thread waiting, and
// neither a joinable std::thread nor a mutex in use may be destroyed under it.
// The exit handler ends the line and joins the thread before the process goes.
#include "base/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

typedef std::chrono::steady_clock progressClock;

struct progressState {
  std::mutex lock;
  std::condition_variable wake;
  std::thread thread;
  progressText text;
  progressClock::time_point started;
  progressClock::duration interval{};
  bool stopping = false;        // the thread is asked to end
  bool shown = false;           // a text has been written
  bool blankForOutput = false;  // standard output is a terminal: blank the line for its lines
  size_t width = 0;             // characters the line holds on the terminal; 0 once blanked
};

std::atomic<bool> lineRuns{false};

progressState &theLine() {
  static progressState *line = new progressState;
  return *line;
}

progressClock::duration secondsAsDuration(double seconds) {
  return std::chrono::duration_cast<progressClock::duration>(
      std::chrono::duration<double>(seconds));
}

void writeAll(const std::string &bytes) {
  fwrite(bytes.data(), 1, bytes.size(), stderr);
  fflush(stderr);
}

// Writes the text over the line.  The line's lock is held.
void drawLocked(progressState &line) {
  double seconds = std::chrono::duration<double>(progressClock::now() - line.started).count();
  std::string text = line.text(seconds);
  // A text as wide as the terminal would wrap, and "\r" would go back to its
  // last row only: it is cut one column short.
  struct winsize size;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && text.size() >= size.ws_col)
    text.resize((size_t)size.ws_col - 1);
  std::string bytes = "\r" + text;
  if (text.size() < line.width) bytes.append(line.width - text.size(), ' ');
  writeAll(bytes);
  line.width = text.size();
  line.shown = true;
}

void redraw(progressState *line, progressClock::time_point next) {
  std::unique_lock<std::mutex> hold(line->lock);
  while (!line->wake.wait_until(hold, next, [line] { return line->stopping; })) {
    drawLocked(*line);
    next = progressClock::now() + line->interval;
  }
}

// Joins the thread and, with `again` and once a text has shown, writes the
// text a last time; then the line end.  Returns with the line stopped.
void endLine(bool again) {
  if (!lineRuns.load()) return;
  progressState &line = theLine();
  {
    std::lock_guard<std::mutex> hold(line.lock);
    if (line.stopping) return;  // another thread is ending it
    line.stopping = true;
  }
  line.wake.notify_all();
  if (line.thread.joinable() && line.thread.get_id() != std::this_thread::get_id())
    line.thread.join();
  std::lock_guard<std::mutex> hold(line.lock);
  // A line blanked for the run's own output and not drawn since ends as it
  // is; only the last text needs a line end.
  if (line.shown && again) drawLocked(line);
  if (line.width > 0) writeAll("\n");
  line.text = nullptr;
  line.shown = false;
  line.width = 0;
  line.stopping = false;
  lineRuns.store(false);
}

void breakAtExit() { breakProgressLine(); }

// The delay the tests ask for, or `given`.
double delayOf(double given) {
  const char *text = getenv("TAVRIN_PROGRESS_DELAY");
  if (text == nullptr || *text == '\0') return given;
  char *end = nullptr;
  double seconds = strtod(text, &end);
  return *end == '\0' && seconds >= 0 ? seconds : given;
}

}  // namespace

bool startProgressLine(const progressText &text, const progressSettings &settings) {
  if (settings.terminalOnly && isatty(STDERR_FILENO) == 0) return false;
  if (lineRuns.load()) return false;
  static std::once_flag handler;
  std::call_once(handler, [] { atexit(breakAtExit); });
  progressState &line = theLine();
  std::lock_guard<std::mutex> hold(line.lock);
  line.text = text;
  line.started = progressClock::now();
  line.interval = secondsAsDuration(settings.interval);
  line.blankForOutput = isatty(STDOUT_FILENO) != 0;
  double delay = delayOf(settings.delay);
  progressClock::time_point first = line.started + secondsAsDuration(delay);
  if (delay <= 0) {
    drawLocked(line);
    first = line.started + line.interval;
  }
  try {
    line.thread = std::thread(redraw, &line, first);
  } catch (const std::system_error &) {
    // No thread to be had: the run goes on without its line.
    if (line.shown) writeAll("\n");
    line.text = nullptr;
    line.shown = false;
    line.width = 0;
    return false;
  }
  lineRuns.store(true);
  return true;
}

void stopProgressLine() { endLine(true); }

void breakProgressLine() { endLine(false); }

progressQuiet::progressQuiet() : held(false) {
  if (!lineRuns.load()) return;
  progressState &line = theLine();
  line.lock.lock();
  held = true;
  if (line.blankForOutput && line.width > 0) {
    writeAll("\r" + std::string(line.width, ' ') + "\r");
    line.width = 0;
  }
}

progressQuiet::~progressQuiet() {
  if (!held) return;
  progressState &line = theLine();
  // A terminal's lines are out before the line may come back; a file's
  // buffer is left as it would be without the line.
  if (line.blankForOutput) fflush(stdout);
  line.lock.unlock();
}
