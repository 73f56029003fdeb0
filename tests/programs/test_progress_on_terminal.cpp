// The progress lines of tavrin's runs on a real terminal (a pseudo-terminal),
// with the delay before the first line set to 0: the default run's and the
// gene-tree run's lines appear on standard error and are ended before the
// run's own lines, standard output keeps every byte, no text wraps on a narrow
// terminal, a run that fails in the middle keeps its exit code and its message
// starts a line of its own; and with standard error on a file nothing at all
// is added.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "companions/tool_run.h"
#include "reconstruction/run_util.h"
#include "test_util.h"

namespace {

struct terminalRun {
  int exitCode;
  bool hung;               // still running after the time allowed, and killed
  std::string transcript;  // every byte the terminal received
};

// Runs `binary` in `dir` with LC_ALL=C, TAVRIN_PROGRESS_DELAY=0 and argv[0]
// "tavrin" on a new pseudo-terminal: standard error goes there, and standard
// output too, or to `outFile` (in `dir`) when one is named.  The terminal has
// `columns` columns.
terminalRun runOnTerminal(const std::string &dir, const std::vector<std::string> &args,
                          const std::string &outFile = "", const char *binary = TAVRIN_BIN,
                          int columns = 200) {
  struct winsize size = {};
  size.ws_row = 50;
  size.ws_col = (unsigned short)columns;
  int master = -1;
  fflush(stdout);
  fflush(stderr);
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) abort();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("LC_ALL", "C", 1);
    setenv("TAVRIN_PROGRESS_DELAY", "0", 1);
    if (!outFile.empty()) {
      int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(127);
      dup2(fd, 1);
      close(fd);
    }
    execAsTavrin(binary, args);
  }
  terminalRun r{0, false, std::string()};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  char buffer[4096];
  for (;;) {
    struct pollfd wait = {master, POLLIN, 0};
    if (poll(&wait, 1, 100) > 0) {
      ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) break;  // EIO once the child and its terminal are gone
      r.transcript.append(buffer, (size_t)got);
    } else if (std::chrono::steady_clock::now() > deadline) {
      r.hung = true;
      kill(pid, SIGKILL);
      break;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// The lines a terminal shows for `transcript`: a carriage return goes back to
// the line's start, a line end to the next line, and every other byte writes
// over the cell under the cursor; blanks at a line's end are dropped.
std::vector<std::string> screenLines(const std::string &transcript) {
  std::vector<std::string> lines;
  std::string line;
  size_t column = 0;
  auto finish = [&] {
    size_t end = line.find_last_not_of(' ');
    lines.push_back(end == std::string::npos ? "" : line.substr(0, end + 1));
    line.clear();
    column = 0;
  };
  for (char c : transcript) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      finish();
    } else {
      if (column < line.size())
        line[column] = c;
      else
        line += c;
      column++;
    }
  }
  if (!line.empty()) finish();
  return lines;
}

bool startsWith(const std::string &text, const std::string &head) {
  return text.rfind(head, 0) == 0;
}

// The screen lines that start with `prefix`, and the others.
void splitLines(const std::vector<std::string> &lines, const std::string &prefix,
                std::vector<std::string> *progress, std::vector<std::string> *others) {
  for (const std::string &line : lines)
    (startsWith(line, prefix) ? progress : others)->push_back(line);
}

// A quartet file and a gene tree file from tavrin-sim, each with levels of
// 100 species or more, so that the runs print lines of their own while their
// progress lines run.
void simulate(const scratchDir &dir) {
  std::string sim = std::string("cd '") + dir.path + "' && '" + TAVRIN_SIM_BIN + "' ";
  ASSERT_EQ(
      system((sim + "species=240 quartets=20000 qrtt=q.qrt otre=m.tre seed=5 >/dev/null").c_str()),
      0);
  ASSERT_EQ(system((sim + "species=130 genes=40 gtre=g.tre otre=gm.tre seed=5 >/dev/null").c_str()),
            0);
}

struct runCase {
  std::vector<std::string> args;
  std::string prefix;      // of the progress lines
  std::string lastPlaced;  // the start of the levels' last line
};

const runCase kRuns[] = {
    {{"qrtt=q.qrt", "otre=t.tre"}, "tavrin: ", "tavrin: 240 of 240 species placed, "},
    {{"genes=g.tre", "otre=t.tre", "search=design"},
     "tavrin genes=: ",
     "tavrin genes=: 130 of 130 species placed, "},
};

TEST(progressOnTerminal, TheRunsDrawTheirLinesAndStandardOutputKeepsEveryByte) {
  scratchDir dir;
  simulate(dir);
  for (const runCase &c : kRuns) {
    SCOPED_TRACE(c.args[0]);
    runResult piped = runTavrin(dir.path, c.args);
    ASSERT_EQ(piped.exitCode, 0);
    std::string tree = readFile(dir.file("t.tre"));
    ASSERT_NE(piped.out.find("Returning a tree of size"), std::string::npos);

    // Standard output on a file: its bytes and the tree are the piped run's,
    // and the terminal shows the progress lines only, the last a whole tree.
    terminalRun shown = runOnTerminal(dir.path, c.args, "out.txt");
    ASSERT_FALSE(shown.hung);
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(maskTimes(readFile(dir.file("out.txt"))), maskTimes(piped.out));
    EXPECT_EQ(readFile(dir.file("t.tre")), tree);
    std::vector<std::string> progress, others;
    splitLines(screenLines(shown.transcript), c.prefix, &progress, &others);
    EXPECT_TRUE(others.empty()) << shown.transcript;
    ASSERT_FALSE(progress.empty()) << shown.transcript;
    bool whole = false;
    for (const std::string &line : progress) whole = whole || startsWith(line, c.lastPlaced);
    EXPECT_TRUE(whole) << shown.transcript;
    EXPECT_EQ(shown.transcript.back(), '\n');

    // Both on the terminal: every line of the run shows whole, in its order,
    // between the progress lines.
    shown = runOnTerminal(dir.path, c.args);
    ASSERT_FALSE(shown.hung);
    EXPECT_EQ(shown.exitCode, 0);
    progress.clear();
    others.clear();
    splitLines(screenLines(shown.transcript), c.prefix, &progress, &others);
    // (The screen has no blanks at a line's end: the piped lines lose theirs.)
    std::string seen, printed;
    for (const std::string &line : others) seen += line + "\n";
    for (const std::string &line : screenLines(piped.out)) printed += line + "\n";
    EXPECT_EQ(maskTimes(seen), maskTimes(printed)) << shown.transcript;
    EXPECT_FALSE(progress.empty());
  }
}

TEST(progressOnTerminal, GeneTreeReadingShowsTheTreesRead) {
  scratchDir dir;
  simulate(dir);
  terminalRun shown =
      runOnTerminal(dir.path, {"genes=g.tre", "otre=t.tre", "search=design"}, "out.txt");
  ASSERT_FALSE(shown.hung);
  EXPECT_EQ(shown.exitCode, 0);
  std::vector<std::string> lines = screenLines(shown.transcript);
  ASSERT_GE(lines.size(), 2u) << shown.transcript;
  // The reading's line, ended before the levels' line starts.
  EXPECT_TRUE(startsWith(lines[0], "tavrin genes=: 40 gene trees read, ")) << shown.transcript;
  EXPECT_TRUE(startsWith(lines[1], "tavrin genes=: ")) << shown.transcript;
}

// On a narrow terminal every text is cut one column short of its width, so
// that it never wraps (a wrapped line would not go back to its start).
TEST(progressOnTerminal, ATextNeverWraps) {
  scratchDir dir;
  simulate(dir);
  for (const runCase &c : kRuns) {
    terminalRun shown = runOnTerminal(dir.path, c.args, "out.txt", TAVRIN_BIN, 30);
    ASSERT_FALSE(shown.hung);
    EXPECT_EQ(shown.exitCode, 0);
    std::string widest;
    size_t at = 0;
    while (at < shown.transcript.size()) {
      size_t end = shown.transcript.find_first_of("\r\n", at);
      if (end == std::string::npos) end = shown.transcript.size();
      if (end - at > widest.size()) widest = shown.transcript.substr(at, end - at);
      at = end + 1;
    }
    EXPECT_EQ(widest.size(), 29u) << c.args[0] << ": " << widest;
  }
}

// Standard error on a file: the runs add nothing there, with the tests' delay
// of 0 too.
TEST(progressOnTerminal, NothingOnStandardErrorWhenItIsAFile) {
  scratchDir dir;
  simulate(dir);
  setenv("TAVRIN_PROGRESS_DELAY", "0", 1);
  for (const runCase &c : kRuns) {
    toolResult r = runTool(TAVRIN_BIN, "tavrin", dir.path, c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args[0];
    EXPECT_EQ(r.err, "") << c.args[0];
  }
  toolResult r = runTool(TAVRIN_BIN, "tavrin", dir.path, {"qrtt=q.qrt", "mode=fast", "otre=f.tre"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  unsetenv("TAVRIN_PROGRESS_DELAY");
}

// Runs that end in the middle on a terminal: the exit code is the one without
// a terminal, nothing hangs, and the message starts a line of its own.
TEST(progressOnTerminal, ARunThatFailsInTheMiddleEndsItsLineAndKeepsItsExitCode) {
  scratchDir dir;
  simulate(dir);
  // A gene tree file whose last tree is broken: the reader fails (fatal)
  // after the line has shown.
  std::string genes = readFile(dir.file("g.tre"));
  writeFile(dir.file("bad.tre"), genes + "((a,b),(c\n");
  struct failure {
    std::vector<std::string> args;
    const char *binary;
    std::string message;  // the start of the line that must show whole
  };
  const failure cases[] = {
      {{"genes=bad.tre", "otre=t.tre"}, TAVRIN_BIN, "ERROR ERROR ERROR: bad.tre: tree 41"},
      // Every level of four species or fewer fails to cut: the default run
      // writes its report to the run log, the gene-tree run names it on
      // standard error.
      {{"qrtt=q.qrt", "otre=t.tre"}, TAVRIN_FAILING_BIN, ""},
      {{"genes=g.tre", "otre=t.tre"}, TAVRIN_FAILING_BIN, "ERROR ERROR ERROR: no usable cut"},
  };
  for (const failure &c : cases) {
    SCOPED_TRACE(c.args[0] + std::string(" ") + c.binary);
    toolResult piped = runTool(c.binary, "tavrin", dir.path, c.args);
    ASSERT_NE(piped.exitCode, 0);
    terminalRun shown = runOnTerminal(dir.path, c.args, "out.txt", c.binary);
    ASSERT_FALSE(shown.hung);
    EXPECT_EQ(shown.exitCode, piped.exitCode);
    EXPECT_EQ(maskTimes(readFile(dir.file("out.txt"))), maskTimes(piped.out));
    std::vector<std::string> progress, others;
    splitLines(screenLines(shown.transcript), "tavrin", &progress, &others);
    EXPECT_FALSE(progress.empty()) << shown.transcript;
    if (c.message.empty()) {
      EXPECT_TRUE(others.empty()) << shown.transcript;
    } else {
      ASSERT_EQ(others.size(), 1u) << shown.transcript;
      EXPECT_TRUE(startsWith(others[0], c.message)) << shown.transcript;
    }
    EXPECT_EQ(shown.transcript.back(), '\n');
  }
}

}  // namespace
