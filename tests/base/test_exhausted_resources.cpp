// Every tool run out of a resource, as a real process: an address space too
// small for its input, an output past a file-size limit, an output on a full
// device (/dev/full, and a small tmpfs where this machine lets the test mount
// one).  Each ends with its message and its exit code, never a signal, and
// leaves the earlier output files as they were, with no temporary file left.
//
// No limit is a guessed number.  The address-space limits of a row are what the
// tool needs to start (its peak on a run that stops at the usage message) plus
// one half and seven eighths of what its input takes beyond that (its peak on
// the whole run, seen through ptrace as the process exits); the file-size limit
// is half the largest file the whole run writes, and so is the tmpfs.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "base/cores.h"
#include "base/exit_codes.h"
#include "test_util.h"

namespace {

// ---- running a tool under limits --------------------------------------------

struct runLimits {
  rlim_t addressSpace;  // RLIMIT_AS in bytes; 0 for none
  rlim_t fileSize;      // RLIMIT_FSIZE in bytes; 0 for none
};

struct limitedRun {
  bool signalled;   // a signal ended the process
  int code;         // its exit code, or the signal
  std::string out;  // standard output, unless it went to a file
  std::string err;  // standard error
  size_t peak;      // the address space at its largest, in bytes (when measured)
};

// The largest address space of `pid` so far, from /proc.
size_t peakOf(pid_t pid) {
  std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("VmPeak:");
  if (at == std::string::npos) return 0;
  return (size_t)std::stoull(status.substr(at + 7)) * 1024;
}

// Runs `binary` with `args` in `dir`, LC_ALL=C, under `limits`.  Standard
// output goes to a pipe, or to `outFile` when that is not empty.  With
// `measure`, the process is traced only to read its peak as it exits (and its
// standard output is dropped).
limitedRun runLimited(const std::string &binary, const std::vector<std::string> &args,
                      const std::string &dir, runLimits limits, const std::string &outFile,
                      bool measure) {
  char errName[] = "/tmp/tavrin-limits-stderr-XXXXXX";
  int errFd = mkstemp(errName);
  if (errFd < 0) abort();
  int pipeFds[2] = {-1, -1};
  if (!measure && outFile.empty() && pipe(pipeFds) != 0) abort();
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    if (measure && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    int out = measure           ? open("/dev/null", O_WRONLY)
              : outFile.empty() ? pipeFds[1]
                                : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(errFd, 2);
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    // The tool must guard itself: nothing is ignored on its behalf.
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit limit;
    if (limits.addressSpace != 0) {
      limit.rlim_cur = limit.rlim_max = limits.addressSpace;
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    if (limits.fileSize != 0) {
      limit.rlim_cur = limit.rlim_max = limits.fileSize;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    setenv("LC_ALL", "C", 1);
    std::vector<char *> argv;
    argv.push_back((char *)binary.c_str());
    for (const std::string &a : args) argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  limitedRun r = {false, -1, "", "", 0};
  if (pipeFds[0] >= 0) {
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) r.out.append(buffer, (size_t)got);
    close(pipeFds[0]);
  }
  int status = 0;
  if (measure) {
    // The first stop is the exec; then only the exit is watched, and any
    // other stop passes its signal on.
    waitpid(pid, &status, 0);
    if (WIFSTOPPED(status)) {
      ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             (void *)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
      ptrace(PTRACE_CONT, pid, nullptr, nullptr);
      while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        int signal = WSTOPSIG(status);
        if (signal == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXIT) {
          r.peak = peakOf(pid);
          signal = 0;
        } else if (signal == SIGTRAP) {
          signal = 0;
        }
        ptrace(PTRACE_CONT, pid, nullptr, (void *)(long)signal);
      }
    }
  } else {
    waitpid(pid, &status, 0);
  }
  r.signalled = WIFSIGNALED(status);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  close(errFd);
  r.err = readFile(errName);
  unlink(errName);
  return r;
}

// ---- the inputs, made once ----------------------------------------------------

// The inputs every row reads, in one directory for the whole suite: quartets
// over 1,000 species, simulated gene trees, a large model tree with a map of
// names for its species, and a smaller one with quartets to score it against.
struct sharedInputs {
  scratchDir dir;
  bool made = false;
};

sharedInputs &inputs() {
  static sharedInputs shared;
  if (shared.made) return shared;
  shared.made = true;
  auto sim = [&](const std::vector<std::string> &args) {
    limitedRun r = runLimited(TAVRIN_SIM_BIN, args, shared.dir.path, {0, 0}, "", false);
    if (r.signalled || r.code != 0) ADD_FAILURE() << "tavrin-sim failed: " << r.err;
  };
  sim({"species=1000", "quartets=100000", "qrtt=q1000.qrt", "otre=m1000.tre", "seed=1"});
  sim({"species=40", "genes=8000", "gtre=genes.tre", "otre=genes-model.tre", "seed=2"});
  sim({"species=50000", "quartets=1000", "qrtt=big.qrt", "otre=big.tre", "seed=3"});
  sim({"species=25000", "quartets=100000", "qrtt=scored.qrt", "otre=scored.tre", "seed=5"});
  std::string map;
  for (int i = 0; i < 50000; i++) map += std::to_string(i) + "\tsp" + std::to_string(i) + "\n";
  writeFile(shared.dir.file("big.map"), map);
  return shared;
}

// ---- the table ------------------------------------------------------------------

// One tool on one input.  In `args`, "@/" stands for the inputs' directory;
// the outputs are named relative to the run's own directory.
struct toolRow {
  const char *label;
  const char *binary;
  std::vector<std::string> args;
  std::vector<std::string> peakArgs;  // the whole run measured, when not `args` (empty)
  std::vector<std::string> outputs;   // key=file of every named output, the one for /dev/full first
  const char *prefix;                 // before every message: "" or "<tool>: "
  bool messagesOnStdout;              // tavrin's and tavrin-sim's; the companions' go to stderr
  bool stdoutIsTheOutput;             // tavrin-join-check: standard output is what it writes
  int finalCode;                      // its exit code on a whole run
  bool addressSpaceOnly;              // its outputs are another row's, written the same way
};

// The 1,000-species run at threads=1 is the first row for the address space
// only: at threads=8 it writes the same tree the same way, in a fifth of the
// time.
const std::vector<toolRow> &rows() {
  static const std::vector<toolRow> table = {
      {"tavrin qrtt= threads=1",
       TAVRIN_BIN,
       {"qrtt=@/q1000.qrt", "otre=out.tre", "threads=1"},
       {},
       {"otre=out.tre"},
       "",
       true,
       false,
       0,
       true},
      {"tavrin qrtt= threads=8",
       TAVRIN_BIN,
       {"qrtt=@/q1000.qrt", "otre=out.tre", "threads=8"},
       {"qrtt=@/q1000.qrt", "otre=out.tre", "threads=1"},
       {"otre=out.tre"},
       "",
       true,
       false,
       0,
       false},
      {"tavrin genes=",
       TAVRIN_BIN,
       {"genes=@/genes.tre", "otre=out.tre", "support=support.tre", "table=table.tsv", "threads=1"},
       {},
       {"otre=out.tre", "support=support.tre", "table=table.tsv"},
       "",
       true,
       false,
       0,
       false},
      {"tavrin-sim",
       TAVRIN_SIM_BIN,
       {"species=150000", "quartets=150000", "qrtt=sim.qrt", "otre=sim.tre", "seed=4"},
       {},
       {"otre=sim.tre", "qrtt=sim.qrt"},
       "",
       true,
       false,
       0,
       false},
      {"tavrin-quartets",
       TAVRIN_QUARTETS_BIN,
       {"genes=@/genes.tre", "qrtt=genes.qrt", "map=genes.map", "sample=100"},
       {},
       {"map=genes.map", "qrtt=genes.qrt"},
       "tavrin-quartets: ",
       false,
       false,
       0,
       false},
      {"tavrin-names",
       TAVRIN_NAMES_BIN,
       {"tree=@/big.tre", "map=@/big.map", "to=names", "out=named.tre"},
       {},
       {"out=named.tre"},
       "tavrin-names: ",
       false,
       false,
       0,
       false},
      {"tavrin-score",
       TAVRIN_SCORE_BIN,
       {"tree=@/scored.tre", "qrtt=@/scored.qrt", "support=support.tre", "table=table.tsv"},
       {},
       {"support=support.tre", "table=table.tsv"},
       "tavrin-score: ",
       false,
       false,
       0,
       false},
      {"tavrin-draw",
       TAVRIN_DRAW_BIN,
       {"tree=@/big.tre", "out=big.svg", "layout=circular"},
       {},
       {"out=big.svg"},
       "tavrin-draw: ",
       false,
       false,
       0,
       false},
      {"tavrin-join-check",
       TAVRIN_JOIN_CHECK_BIN,
       {"((1,2),(3,4))"},
       {},
       {},
       "tavrin-join-check: ",
       false,
       true,
       EXIT_BAD_INPUT,
       false},
  };
  return table;
}

std::vector<std::string> withInputs(const std::vector<std::string> &args) {
  std::vector<std::string> out;
  for (std::string a : args) {
    size_t at = a.find("@/");
    if (at != std::string::npos) a.replace(at, 2, inputs().dir.path + "/");
    out.push_back(a);
  }
  return out;
}

std::string fileOf(const std::string &keyed) { return keyed.substr(keyed.find('=') + 1); }

std::string messagesOf(const toolRow &row, const limitedRun &r) {
  return row.messagesOnStdout ? r.out : r.err;
}

// What a whole run of a row takes: its peak (measured with the row's
// peakArgs) and its largest output (with its own args), each measured once per
// argument list.
struct measured {
  size_t peak;
  size_t start;    // the peak of a run that stops at its usage message
  size_t largest;  // the largest file it writes
};

const measured &measure(const toolRow &row, bool peak) {
  static std::map<std::string, measured> seen;
  std::vector<std::string> args =
      withInputs(peak && !row.peakArgs.empty() ? row.peakArgs : row.args);
  std::string key = std::string(peak ? "peak " : "") + row.binary;
  for (const std::string &a : args) key += " " + a;
  auto found = seen.find(key);
  if (found != seen.end()) return found->second;
  scratchDir work;
  limitedRun whole = runLimited(row.binary, args, work.path, {0, 0}, "", peak);
  EXPECT_FALSE(whole.signalled) << row.label << ": " << whole.err;
  EXPECT_EQ(whole.code, row.finalCode) << row.label << ": " << whole.err;
  measured m = {whole.peak, 0, 0};
  // No argument at all: the usage message, before any input is read.
  if (peak) m.start = runLimited(row.binary, {}, work.path, {0, 0}, "", true).peak;
  for (const std::string &name : filesIn(work.path)) {
    struct stat st;
    if (stat(work.file(name).c_str(), &st) == 0 && (size_t)st.st_size > m.largest)
      m.largest = (size_t)st.st_size;
  }
  return seen[key] = m;
}

// A fresh run directory with an earlier file under every output name.
std::string earlierText(const std::string &name) { return "earlier " + name + "\n"; }

void writeEarlier(const toolRow &row, const scratchDir &work) {
  for (const std::string &keyed : row.outputs)
    writeFile(work.file(fileOf(keyed)), earlierText(fileOf(keyed)));
}

// The shape of an expected message line: it begins with `head` and ends with
// `tail`, or is `head` itself when `tail` is empty.
struct messageShape {
  std::string head, tail;
};

// Whether the last line of `text` is `prefix` and one of `shapes`.
bool endsWithMessage(const std::string &text, const std::string &prefix,
                     const std::vector<messageShape> &shapes) {
  if (text.empty() || text.back() != '\n') return false;
  size_t from = text.rfind('\n', text.size() - 2);
  std::string line = text.substr(from == std::string::npos ? 0 : from + 1);
  line.pop_back();
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  line.erase(0, prefix.size());
  for (const messageShape &shape : shapes) {
    if (shape.tail.empty()
            ? line == shape.head
            : line.size() >= shape.head.size() + shape.tail.size() &&
                  line.compare(0, shape.head.size(), shape.head) == 0 && endsWith(line, shape.tail))
      return true;
  }
  return false;
}

// The checks every failed run shares: exited with `code`, the last line of
// its messages is the row's prefix and one of `message`, every earlier file
// is as it was, and no file is left that was not there before.
void expectCleanFailure(const toolRow &row, const std::string &form, const limitedRun &r, int code,
                        const std::vector<messageShape> &message, const scratchDir &work,
                        const std::vector<std::string> &before) {
  SCOPED_TRACE(std::string(row.label) + ", " + form);
  EXPECT_FALSE(r.signalled) << "signal " << r.code << "\nstderr: " << r.err;
  EXPECT_EQ(r.code, code) << "stderr: " << r.err << "\nstdout tail: "
                          << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
  std::string text = messagesOf(row, r);
  EXPECT_TRUE(endsWithMessage(text, row.prefix, message))
      << "messages end: " << text.substr(text.size() > 400 ? text.size() - 400 : 0);
  for (const std::string &keyed : row.outputs) {
    std::string name = fileOf(keyed);
    EXPECT_EQ(readFile(work.file(name)), earlierText(name)) << name;
  }
  EXPECT_EQ(filesIn(work.path), before);
}

// Whichever table could not be made.
const std::vector<messageShape> kHeapMessage = {
    {"ERROR RROR ERROR: Malloc for space ", " failed"},
    {"ERROR RROR ERROR: Calloc for space ", " failed"},
    {"ERROR RROR ERROR: Out of memory: the heap or the address space is exhausted", ""}};

const std::vector<messageShape> kStdoutMessage = {{"writing to standard output failed", ""}};

// A named output that could not be written: `reason` is strerror's text.
std::vector<messageShape> fileMessage(const std::string &reason) {
  return {{"ERROR ERROR ERROR: writing the ", " failed: " + reason}};
}

// ---- the tests ------------------------------------------------------------------

TEST(exhaustedResources, AnAddressSpaceTooSmallForTheInputIsExitCodeEight) {
#if defined(TAVRIN_SANITIZED)
  GTEST_SKIP() << "a sanitizer reserves more address space than any limit leaves";
#endif
  for (const toolRow &row : rows()) {
    if (row.stdoutIsTheOutput) continue;  // the join check's memory does not grow with its input
    const measured &m = measure(row, true);
    ASSERT_GT(m.start, 0u) << row.label << ": no peak measured (is ptrace allowed?)";
    // The input must take a good share beyond the start for half of it to be
    // too little whatever the machine.
    ASSERT_GT(m.peak, m.start + ((size_t)8 << 20)) << row.label;
    // Half the input's share fails early; seven eighths fails late, where the
    // tables of the later steps are made.
    for (size_t eighths : {4, 7}) {
      rlim_t limit = (rlim_t)(m.start + (m.peak - m.start) / 8 * eighths);
      scratchDir work;
      writeEarlier(row, work);
      std::vector<std::string> before = filesIn(work.path);
      limitedRun r = runLimited(row.binary, withInputs(row.args), work.path, {limit, 0}, "", false);
      expectCleanFailure(row, "address space " + std::to_string(limit), r, EXIT_BAD_INPUT,
                         kHeapMessage, work, before);
    }
  }
}

TEST(exhaustedResources, AFileSizeLimitIsExitCodeNineAndKeepsTheEarlierFiles) {
  for (const toolRow &row : rows()) {
    if (row.addressSpaceOnly) continue;
    scratchDir work;
    writeEarlier(row, work);
    std::vector<std::string> before = filesIn(work.path);
    limitedRun r;
    if (row.stdoutIsTheOutput) {
      // A line per character of the tree, past a 4 KiB limit.
      std::string tree = "(1";
      for (int i = 2; i < 2000; i++) tree = "(" + tree + "," + std::to_string(i) + ")";
      r = runLimited(row.binary, {tree}, work.path, {0, 4096}, work.file("stdout.txt"), false);
      before.push_back("stdout.txt");
      expectCleanFailure(row, "file size 4096", r, EXIT_OUTPUT_FILE, kStdoutMessage, work, before);
      continue;
    }
    size_t largest = measure(row, false).largest;
    ASSERT_GT(largest, 2048u) << row.label;
    rlim_t limit = (rlim_t)(largest / 2);
    r = runLimited(row.binary, withInputs(row.args), work.path, {0, limit}, "", false);
    expectCleanFailure(row, "file size " + std::to_string(limit), r, EXIT_OUTPUT_FILE,
                       fileMessage("File too large"), work, before);
  }
}

TEST(exhaustedResources, AFullDeviceIsExitCodeNineAndKeepsTheEarlierFiles) {
  for (const toolRow &row : rows()) {
    if (row.addressSpaceOnly) continue;
    scratchDir work;
    writeEarlier(row, work);
    std::vector<std::string> before = filesIn(work.path);
    limitedRun r;
    if (row.stdoutIsTheOutput) {
      r = runLimited(row.binary, row.args, work.path, {0, 0}, "/dev/full", false);
      expectCleanFailure(row, "standard output on /dev/full", r, EXIT_OUTPUT_FILE, kStdoutMessage,
                         work, before);
      continue;
    }
    // The first named output goes to the device; the others are written in
    // full first and must not replace their earlier files.
    std::vector<std::string> args = withInputs(row.args);
    std::string first = row.outputs[0];
    for (std::string &a : args)
      if (a == first) a = first.substr(0, first.find('=') + 1) + "/dev/full";
    r = runLimited(row.binary, args, work.path, {0, 0}, "", false);
    expectCleanFailure(row, "/dev/full", r, EXIT_OUTPUT_FILE,
                       fileMessage("No space left on device"), work, before);
  }
}

// A small tmpfs for each row, half the size its largest output needs, mounted
// in a mount namespace of a child's own so that the mounts go with it;
// skipped where the test may not make one.
TEST(exhaustedResources, AFullFileSystemIsExitCodeNineAndKeepsTheEarlierFiles) {
  std::vector<size_t> largest;
  for (const toolRow &row : rows())
    largest.push_back(row.stdoutIsTheOutput || row.addressSpaceOnly ? 0
                                                                    : measure(row, false).largest);
  scratchDir mounts;
  pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(77);
    int failures = 0;
    for (size_t k = 0; k < rows().size(); k++) {
      const toolRow &row = rows()[k];
      if (row.stdoutIsTheOutput || row.addressSpaceOnly) continue;
      // A page for each earlier file, and half the pages of the largest output.
      size_t page = 4096, pages = row.outputs.size() + (largest[k] + page - 1) / page / 2;
      std::string work = mounts.file(std::to_string(k));
      std::string size = "size=" + std::to_string(pages * page);
      if (mkdir(work.c_str(), 0755) != 0 ||
          mount("tavrin-test", work.c_str(), "tmpfs", 0, size.c_str()) != 0)
        _exit(77);
      for (const std::string &keyed : row.outputs)
        writeFile(work + "/" + fileOf(keyed), earlierText(fileOf(keyed)));
      std::vector<std::string> before = filesIn(work);
      limitedRun r = runLimited(row.binary, withInputs(row.args), work, {0, 0}, "", false);
      std::string text = messagesOf(row, r);
      bool kept = filesIn(work) == before;
      for (const std::string &keyed : row.outputs)
        kept = kept && readFile(work + "/" + fileOf(keyed)) == earlierText(fileOf(keyed));
      if (r.signalled || r.code != EXIT_OUTPUT_FILE ||
          !endsWithMessage(text, row.prefix, fileMessage("No space left on device")) || !kept) {
        fprintf(stderr, "%s on a tmpfs of %s: %s %d, earlier files %s\n%s\n", row.label,
                size.c_str(), r.signalled ? "signal" : "exit", r.code, kept ? "kept" : "NOT kept",
                text.c_str());
        failures++;
      }
      umount(work.c_str());
    }
    _exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs can be mounted";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The thread pool where the system starts no thread: an address space with
// no room for a thread's stack.  Every job still runs, on the caller.
TEST(runOnThreads, JobsWithoutAThreadRunOnTheCaller) {
#if defined(TAVRIN_SANITIZED)
  GTEST_SKIP() << "a sanitizer reserves more address space than any limit leaves";
#endif
  childResult r = runChild([] {
    std::string status = readFile("/proc/self/status");
    size_t now = (size_t)std::stoull(status.substr(status.find("VmSize:") + 7)) * 1024;
    // Room for this test's own allocations, none for an 8 MiB stack.
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = (rlim_t)(now + ((size_t)2 << 20));
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    int ran[4] = {0, 0, 0, 0};
    runOnThreads(4, [&](int k) { ran[k]++; });
    printf("%d %d %d %d", ran[0], ran[1], ran[2], ran[3]);
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "1 1 1 1");
}

}  // namespace
