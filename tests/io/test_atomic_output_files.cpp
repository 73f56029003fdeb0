// Output files under a terminating signal: a run ended by SIGTERM, SIGINT or
// SIGHUP while its temporary files exist leaves no temporary file and every
// earlier file byte for byte, and ends by that signal; a signal the run was
// started ignoring stays ignored; the signal may be taken by any thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "io/atomic_output_files.h"
#include "test_util.h"

namespace {

const int kTerminating[] = {SIGTERM, SIGINT, SIGHUP};

// A child starts with the terminating signals at their defaults and
// unblocked, as from a terminal, whatever the test runner left them at.
void defaultTerminating() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kTerminating) {
    signal(sig, SIG_DFL);
    sigaddset(&set, sig);
  }
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Starts tavrin-sim in `dir` writing a quartet file far too large to finish
// before the test signals it, with `ignored` (0: none) set to SIG_IGN.
pid_t startLongSim(const std::string &dir, int ignored) {
  pid_t pid = fork();
  if (pid == 0) {
    defaultTerminating();
    if (ignored != 0) signal(ignored, SIG_IGN);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(TAVRIN_SIM_BIN, "tavrin-sim", "species=100", "quartets=10000000", "seed=1", "qrtt=q.qrt",
          "otre=m.tre", (char *)nullptr);
    _exit(127);
  }
  return pid;
}

// Waits until a temporary quartet file in `dir` holds at least one buffer of
// quartets, so the signal comes in the middle of the writing.  False when the
// child ended first.
bool waitForTempQuartets(const std::string &dir, pid_t pid) {
  for (;;) {
    for (const std::string &name : filesIn(dir)) {
      struct stat st;
      if (name.rfind("q.qrt.tmp", 0) == 0 && stat((dir + "/" + name).c_str(), &st) == 0 &&
          st.st_size >= 4096)
        return true;
    }
    int status;
    if (waitpid(pid, &status, WNOHANG) != 0) return false;
    usleep(1000);
  }
}

struct killCase {
  const char *name;
  int ignored;            // set to SIG_IGN before the run starts; 0: none
  std::vector<int> sent;  // in this order
  int endedBy;
};

TEST(killedRun, RemovesTemporaryFilesAndEndsByTheSignal) {
  const killCase cases[] = {
      {"SIGTERM", 0, {SIGTERM}, SIGTERM},
      {"SIGINT", 0, {SIGINT}, SIGINT},
      {"SIGHUP", 0, {SIGHUP}, SIGHUP},
      // An ignored signal is dropped when sent; a signal that was handled
      // instead would end the run before the later, higher-numbered SIGTERM.
      {"SIGHUP ignored, then SIGTERM", SIGHUP, {SIGHUP, SIGTERM}, SIGTERM},
      {"SIGINT ignored, then SIGTERM", SIGINT, {SIGINT, SIGTERM}, SIGTERM},
  };
  const std::string earlierQuartets = "0,1|2,3\n";
  const std::string earlierTree = "((0,1),(2,3));\n";
  for (const killCase &c : cases) {
    SCOPED_TRACE(c.name);
    scratchDir dir;
    writeFile(dir.file("q.qrt"), earlierQuartets);
    writeFile(dir.file("m.tre"), earlierTree);
    pid_t pid = startLongSim(dir.path, c.ignored);
    ASSERT_TRUE(waitForTempQuartets(dir.path, pid)) << "tavrin-sim ended before writing";
    for (int sig : c.sent) kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endedBy) << "status " << status;
    EXPECT_EQ(filesIn(dir.path), (std::vector<std::string>{"m.tre", "q.qrt"}));
    EXPECT_EQ(readFile(dir.file("q.qrt")), earlierQuartets);
    EXPECT_EQ(readFile(dir.file("m.tre")), earlierTree);
  }
}

// The thread that opened the files blocks the signal, as it does while it
// renames one, so the signal goes to another thread; that thread removes the
// files and ends the process.
TEST(killedRun, AnotherThreadTakesTheSignal) {
  scratchDir dir;
  writeFile(dir.file("out.tre"), "(1,2);\n");
  childResult r = runChild([&] {
    defaultTerminating();
    treeOutput first, second;
    openOutputFile(dir.file("out.tre").c_str(), "output tree file", &first);
    openOutputFile(dir.file("new.tre").c_str(), "output tree file", &second);
    fputs("((1,2),3);\n", first.file);
    fflush(first.file);
    // Started before the block, so the new thread takes signals.
    std::thread other([] {
      for (;;) pause();
    });
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    kill(getpid(), SIGTERM);
    for (;;) pause();
  });
  EXPECT_EQ(r.exitCode, 128 + SIGTERM);
  EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"out.tre"});
  EXPECT_EQ(readFile(dir.file("out.tre")), "(1,2);\n");
}

}  // namespace
