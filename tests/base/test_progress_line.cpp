// The progress line as standard error receives it: the first and last texts,
// the blanks over a shorter text, the delay that keeps short runs quiet, the
// redraws of its own thread, and the exits in the middle of a line.  The runs'
// lines on a real terminal are in tests/programs/test_progress_on_terminal.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/fatal.h"
#include "base/progress_line.h"
#include "test_util.h"

namespace {

// What `body` wrote on standard error, which goes to a file meanwhile.
template <class F>
std::string capturedStderr(F body) {
  char name[] = "/tmp/tavrin-progress-line-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) abort();
  fflush(stderr);
  int saved = dup(2);
  dup2(fd, 2);
  body();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(fd);
  std::string text = readFile(name);
  unlink(name);
  return text;
}

// A line drawn on a file, with no redraw of its own for a long while unless
// asked for.
progressSettings onFile(double delay, double interval = 3600) {
  progressSettings settings;
  settings.delay = delay;
  settings.interval = interval;
  settings.terminalOnly = false;
  return settings;
}

TEST(progressLine, FirstTextAtOnceLastTextBlanksWhatTheLongerOneLeft) {
  std::atomic<int> step{0};
  std::atomic<int> calls{0};
  std::string shown = capturedStderr([&] {
    ASSERT_TRUE(startProgressLine(
        [&](double) {
          calls++;
          return std::string(step.load() == 0 ? "12 of 300 species" : "300 of 300");
        },
        onFile(0)));
    // One line at a time: a second start is refused and draws nothing.
    EXPECT_FALSE(startProgressLine([](double) { return std::string("other"); }, onFile(0)));
    step = 1;
    stopProgressLine();
  });
  EXPECT_EQ(shown, "\r12 of 300 species\r300 of 300       \n");
  EXPECT_EQ(calls.load(), 2);
  // Stopped, it draws nothing more, and a stop without a line is nothing.
  EXPECT_EQ(capturedStderr([] { stopProgressLine(); }), "");
}

TEST(progressLine, ARunShorterThanTheDelayShowsNothing) {
  std::atomic<int> calls{0};
  std::string shown = capturedStderr([&] {
    ASSERT_TRUE(startProgressLine(
        [&](double) {
          calls++;
          return std::string("never");
        },
        onFile(3600, 0.001)));
    stopProgressLine();
  });
  EXPECT_EQ(shown, "");
  EXPECT_EQ(calls.load(), 0);
}

TEST(progressLine, ItsThreadRedrawsWithRisingTimes) {
  std::atomic<int> calls{0};
  std::vector<double> times;  // the texts are asked for one at a time, under the line's lock
  std::string shown = capturedStderr([&] {
    ASSERT_TRUE(startProgressLine(
        [&](double seconds) {
          times.push_back(seconds);
          return std::to_string(++calls);
        },
        onFile(0, 0.001)));
    // Waits for the thread's redraws (a line that never redraws hangs here,
    // and the suite's time limit ends it).
    while (calls.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stopProgressLine();
  });
  ASSERT_GE(times.size(), 6u);
  EXPECT_GE(times[0], 0.0);
  for (size_t k = 1; k < times.size(); k++) EXPECT_GE(times[k], times[k - 1]) << k;
  std::string expected;
  for (size_t k = 1; k <= times.size(); k++) expected += "\r" + std::to_string(k);
  EXPECT_EQ(shown, expected + "\n");
}

TEST(progressLine, OnlyOnATerminalUnlessAsked) {
  // Standard error is a file here.
  std::string shown = capturedStderr([] {
    progressSettings settings;
    settings.delay = 0;
    EXPECT_FALSE(startProgressLine([](double) { return std::string("drawn"); }, settings));
    stopProgressLine();
  });
  EXPECT_EQ(shown, "");
}

TEST(progressLine, TheTestsDelayComesFromTheEnvironment) {
  setenv("TAVRIN_PROGRESS_DELAY", "0", 1);
  std::string shown = capturedStderr([] {
    ASSERT_TRUE(startProgressLine([](double) { return std::string("at once"); }, onFile(3600)));
    stopProgressLine();
  });
  unsetenv("TAVRIN_PROGRESS_DELAY");
  EXPECT_EQ(shown, "\rat once\rat once\n");
}

TEST(progressLine, QuietWithStandardOutputOnAFileLeavesTheLine) {
  // Only a terminal on standard output needs the line blanked; the file gets
  // the run's line as it was.
  std::string printed;
  std::string shown = capturedStderr([&] {
    ASSERT_TRUE(startProgressLine([](double) { return std::string("placing"); }, onFile(0)));
    printed = captureStdout([] {
      progressQuiet quiet;
      printf("Returning a tree of size 100\n");
    });
    stopProgressLine();
  });
  EXPECT_EQ(printed, "Returning a tree of size 100\n");
  EXPECT_EQ(shown, "\rplacing\rplacing\n");
}

// An exit in the middle of a line ends it where it stands, without asking the
// run for a text again, and keeps the exit code; nothing hangs on the thread.
TEST(progressLineDeathTest, AnExitInTheMiddleEndsTheLineFirst) {
  auto start = [] {
    startProgressLine([](double) { return std::string("7 of 9 species placed"); },
                      onFile(0, 0.001));
  };
  EXPECT_EXIT(
      {
        STDOUT_TO_STDERR();
        start();
        fatal(8, "ERROR ERROR ERROR: gone\n");
      },
      testing::ExitedWithCode(8),
      "^\r7 of 9 species placed(\r7 of 9 species placed)*\nERROR ERROR ERROR: gone\n$");
  EXPECT_EXIT(
      {
        start();
        exit(5);
      },
      testing::ExitedWithCode(5), "^\r7 of 9 species placed(\r7 of 9 species placed)*\n$");
}

}  // namespace
