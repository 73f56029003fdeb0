#include "io/atomic_output_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/alloc.h"
#include "base/exit_codes.h"
#include "base/fatal.h"

namespace {

// The temporary files not yet renamed, removed when the process exits or is
// ended by a terminating signal first.  The signal handler may run in any
// thread of the process (the search pool's workers too) while the thread that
// owns a file makes, renames or removes it, so each slot passes through its
// state and only the one who moved it into a state touches its name:
//   kFree     empty: an owner may take it (kFree -> kBusy)
//   kBusy     its owner is making, renaming or removing the file, with the
//             terminating signals blocked in its own thread; a handler in
//             another thread waits until the owner leaves it kFree or kPending
//   kPending  `name` is on disk; the owner takes it back to rename or remove
//             it (kPending -> kBusy), the way out claims it (kPending -> kClaimed)
//   kClaimed  the way out is removing `name`; everyone else waits for kGone
//   kGone     done with on the way out: no file is made in it again
// The owner frees `name` only after it has left the slot kFree, and a claimed
// slot is never given back, so no one reads a name that is being freed or
// written.  An owner that finds its slot claimed, or no slot left open, knows
// the process is on its way out and waits for the end.
enum slotState { kFree, kBusy, kPending, kClaimed, kGone };

struct pendingFile {
  std::atomic<int> state{kFree};
  char *name = nullptr;  // borrowed from the owner's treeOutput; set while kBusy
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free states");

constexpr int kMaxPending = 8;
pendingFile pending[kMaxPending];

constexpr int kTerminating[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t terminatingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kTerminating) sigaddset(&set, sig);
  return set;
}

// Blocks the terminating signals in the calling thread, so that the handler
// never interrupts it while it holds a slot kBusy or kClaimed; a signal that
// comes meanwhile runs in another thread or waits for unblockTerminating.
void blockTerminating(sigset_t *before) {
  sigset_t set = terminatingSet();
  pthread_sigmask(SIG_BLOCK, &set, before);
}

void unblockTerminating(const sigset_t *before) { pthread_sigmask(SIG_SETMASK, before, nullptr); }

// Removes every pending file, waiting for slots that their owners or another
// thread's way out hold; with `closeFree`, also closes the free slots, so that
// no file is made behind the sweep while the process is being ended.  Called
// from the signal handler: nothing here but atomics and unlink.
void removePendingFiles(bool closeFree) {
  for (pendingFile &slot : pending) {
    for (;;) {
      int state = slot.state.load();
      if (state == kPending) {
        if (!slot.state.compare_exchange_strong(state, kClaimed)) continue;
        unlink(slot.name);
        slot.state.store(kGone);
        break;
      }
      if (state == kFree) {
        if (!closeFree || slot.state.compare_exchange_strong(state, kGone)) break;
        continue;
      }
      if (state == kGone) break;
      // kBusy or kClaimed: another thread is at it and will be done shortly.
    }
  }
}

// The owner's side when its slot was claimed or closed: the thread that did
// it is ending the process.
[[noreturn]] void waitForTheEnd() {
  for (;;) pause();
}

// The handler of SIGTERM, SIGINT and SIGHUP: removes the pending files, then
// ends the process by the same signal under its default disposition.  The
// signal stays blocked in this thread until the handler returns, and then
// ends the process.  Only async-signal-safe calls: unlink, sigaction, raise.
struct sigaction defaultAction;  // SIG_DFL, set up before the handler is installed

extern "C" void removeAndResignal(int sig) {
  int savedErrno = errno;
  removePendingFiles(true);
  sigaction(sig, &defaultAction, nullptr);
  raise(sig);
  errno = savedErrno;
}

// The exit routine, registered with atexit.  It leaves the free slots open,
// as an output opened after it (by a later exit routine) is its own affair.
void removeAtExit() {
  sigset_t before;
  blockTerminating(&before);
  removePendingFiles(false);
  unblockTerminating(&before);
}

// Registers the exit routine and the handler, once, before the first
// temporary file is made.  A signal the process was started ignoring (nohup)
// or that someone else handles is left as it is.
void installRemoval() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  atexit(removeAtExit);
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  defaultAction.sa_flags = 0;
  struct sigaction mine;
  mine.sa_handler = removeAndResignal;
  mine.sa_mask = terminatingSet();
  mine.sa_flags = 0;
  for (int sig : kTerminating) {
    struct sigaction current;
    if (sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_DFL)
      sigaction(sig, &mine, nullptr);
  }
}

// Takes a free slot (kFree -> kBusy); the terminating signals must be
// blocked in this thread.
pendingFile *takeFreeSlot() {
  bool closing = false;
  for (pendingFile &slot : pending) {
    int state = kFree;
    if (slot.state.compare_exchange_strong(state, kBusy)) return &slot;
    if (state == kClaimed || state == kGone) closing = true;
  }
  if (closing) waitForTheEnd();
  assert(!"more than four output files pending");
  abort();
}

// Takes back the slot of `out`'s temporary file (kPending -> kBusy); the
// terminating signals must be blocked in this thread.
pendingFile *takeBackSlot(const treeOutput *out) {
  for (pendingFile &slot : pending) {
    int state = slot.state.load();
    if ((state == kPending || state == kClaimed || state == kGone) && slot.name == out->tempName) {
      if (state == kPending && slot.state.compare_exchange_strong(state, kBusy)) return &slot;
      waitForTheEnd();
    }
  }
  assert(!"an output file missing from the pending table");
  abort();
}

void releaseSlot(pendingFile *slot) {
  slot->name = nullptr;
  slot->state.store(kFree);
}

[[noreturn]] void cannotOpen(const char *name, const char *what, int error) {
  fatal(EXIT_OUTPUT_FILE, "ERROR ERROR ERROR: cannot open the %s %s: %s\n", what, name,
        strerror(error));
}

// The mode a plain fopen(name, "w") would leave: an existing file keeps its
// own, a new one gets 0666 less the umask.
mode_t modeForNewFile(const struct stat *existing, bool exists) {
  if (exists) return existing->st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void openInPlace(const char *name, treeOutput *out) {
  out->file = fopen(name, "w");
  if (out->file == nullptr) cannotOpen(name, out->what, errno);
}

// Renames the temporary file of `out` over its final name when `rename` is
// set, or removes it, and drops it from the table; frees the name.  Returns 0
// or the rename's errno, the file removed then.
int settleTemp(treeOutput *out, bool rename) {
  sigset_t before;
  blockTerminating(&before);
  pendingFile *slot = takeBackSlot(out);
  int error = 0;
  if (rename && ::rename(out->tempName, out->finalName) != 0) error = errno;
  if (!rename || error != 0) unlink(out->tempName);
  releaseSlot(slot);
  unblockTerminating(&before);
  free(out->tempName);
  out->tempName = nullptr;
  return error;
}

// Ends the process after a failed write, close or rename, with the temporary
// file removed.
[[noreturn]] void writingFailed(treeOutput *out, int error) {
  if (out->tempName != nullptr) settleTemp(out, false);
  fatal(EXIT_OUTPUT_FILE, "ERROR ERROR ERROR: writing the %s %s failed: %s\n", out->what,
        out->finalName, strerror(error));
}

}  // namespace

void openTreeOutput(const char *name, treeOutput *out) {
  openOutputFile(name, "output tree file", out);
}

void openOutputFile(const char *name, const char *what, treeOutput *out) {
  out->finalName = name;
  out->tempName = nullptr;
  out->file = nullptr;
  out->what = what;
  if (name[0] == '\0') cannotOpen(name, what, ENOENT);

  struct stat st;
  bool exists = lstat(name, &st) == 0;
  if (exists) {
    // Only a plain file of our own with a single link is replaced by a rename;
    // anything else is written in place, so owner, links and devices stay as
    // fopen(name, "w") leaves them.
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1 || st.st_uid != geteuid()) {
      openInPlace(name, out);
      return;
    }
    // The file must be writable, as fopen(name, "w") needs it; this open does
    // not truncate it.
    int probe = open(name, O_WRONLY);
    if (probe < 0) cannotOpen(name, what, errno);
    close(probe);
  }

  size_t length = strlen(name);
  char *temp = (char *)my_malloc(length + sizeof(".tmpXXXXXX"));
  memcpy(temp, name, length);
  memcpy(temp + length, ".tmpXXXXXX", sizeof(".tmpXXXXXX"));
  installRemoval();
  // From before the file exists until it is in the table, no terminating
  // signal runs its handler in this thread, and a handler in another thread
  // waits for the slot.
  sigset_t before;
  blockTerminating(&before);
  pendingFile *slot = takeFreeSlot();
  int fd = mkstemp(temp);
  int error = fd < 0 ? errno : 0;
  bool inPlace = false;
  if (fd >= 0) {
    // The replacement keeps the earlier file's group; where it cannot, the
    // earlier file is written in place instead.
    struct stat made;
    if (exists && (fstat(fd, &made) != 0 ||
                   (made.st_gid != st.st_gid && fchown(fd, (uid_t)-1, st.st_gid) != 0)))
      inPlace = true;
    else if (fchmod(fd, modeForNewFile(&st, exists)) != 0 ||
             (out->file = fdopen(fd, "w")) == nullptr)
      error = errno;
    if (inPlace || error != 0) {
      close(fd);
      unlink(temp);
    }
  } else {
    // A writable file in a directory where no new file can be made, or a name
    // too long to take the temporary suffix, is still written, in place.
    inPlace = error == ENAMETOOLONG ||
              (exists && (error == EACCES || error == EPERM || error == EROFS));
  }
  if (inPlace || error != 0) {
    releaseSlot(slot);
    unblockTerminating(&before);
    free(temp);
    if (!inPlace) cannotOpen(name, what, error);
    openInPlace(name, out);
    return;
  }
  out->tempName = temp;
  slot->name = temp;
  slot->state.store(kPending);
  unblockTerminating(&before);
}

void closeTreeOutput(treeOutput *out) {
  finishOutputFile(out);
  commitOutputFile(out);
}

void finishOutputFile(treeOutput *out) {
  int error = 0;
  if (fflush(out->file) != 0 || ferror(out->file)) error = errno ? errno : EIO;
  if (error == 0 && out->tempName != nullptr && fsync(fileno(out->file)) != 0 && errno != EINVAL)
    error = errno;
  if (fclose(out->file) != 0 && error == 0) error = errno;
  out->file = nullptr;
  if (error != 0) writingFailed(out, error);
}

void commitOutputFile(treeOutput *out) {
  if (out->tempName == nullptr) return;
  int error = settleTemp(out, true);
  if (error != 0)
    fatal(EXIT_OUTPUT_FILE, "ERROR ERROR ERROR: writing the %s %s failed: %s\n", out->what,
          out->finalName, strerror(error));
}
