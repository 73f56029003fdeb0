// The process's progress line on standard error: a thread of its own redraws
// a text the run gives, in place, a few times a second, once the run has taken
// a short delay, so a short run shows nothing.  The runs start it only when
// standard error is a terminal, so a file or a pipe never sees a byte of it,
// and nothing the run prints or draws depends on it.  One line runs at a time.
#ifndef TAVRIN_BASE_PROGRESS_LINE_H
#define TAVRIN_BASE_PROGRESS_LINE_H

#include <functional>
#include <string>

// The seconds a run takes before its line first shows, and between redraws.
constexpr double kProgressDelay = 1.5;
constexpr double kProgressInterval = 0.25;

// The line's text at `seconds` since the start, without a line end.  Called
// on the progress thread (or on the caller's, for the first and the last
// text) under the line's lock, so it reads only what may be read from any
// thread: atomic counters, relaxed.
typedef std::function<std::string(double seconds)> progressText;

struct progressSettings {
  double delay = kProgressDelay;        // seconds before the first text
  double interval = kProgressInterval;  // seconds between redraws
  bool terminalOnly = true;             // false: draw on standard error whatever it is
};

// Starts the line and returns true, or returns false and does nothing when
// standard error is no terminal (and settings.terminalOnly), when a line runs
// already, or when no thread can be started.  The first text is written once
// settings.delay has passed (before this returns when the delay is 0), and
// then one every settings.interval: "\r", the text (cut one column short of a
// terminal's width), and blanks over what the last text held beyond it.  The
// environment's TAVRIN_PROGRESS_DELAY (seconds, for the tests) replaces the
// delay.  `text` is copied; what it reads must live until the line is
// stopped.
bool startProgressLine(const progressText &text, const progressSettings &settings = {});

// Stops the line and joins its thread.  When a text has shown, writes the text
// once more and a line end, so the run's next output starts on a line of its
// own.  Does nothing when no line runs.  Call it from any thread but the
// progress thread, and not while a progressQuiet lives on the same thread.
void stopProgressLine();

// Stops the line as stopProgressLine does, but ends the line as it stands
// (a line end after the last text shown) without asking for its text again:
// for a run that is ending in the middle, whose counters may no longer be
// whole.  fatal() calls it before its message, and an exit handler installed
// by the first start calls it on every exit.
void breakProgressLine();

// While one lives, the line is not redrawn and, when standard output is a
// terminal (maybe the same one), it is blanked, so that the caller can print a
// line of the run's own on standard output; the line comes back at its next
// redraw.  Flushes standard output when it goes, if that is a terminal.
// Costs one atomic load when no line runs.
struct progressQuiet {
  progressQuiet();
  ~progressQuiet();
  progressQuiet(const progressQuiet &) = delete;
  progressQuiet &operator=(const progressQuiet &) = delete;
  bool held;  // the line's lock is held
};

#endif
