#include "general/atomic_output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "general/alloc.h"
#include "general/exit_codes.h"
#include "general/fatal.h"

namespace {

// Temporary files not yet renamed, removed when the process exits first.
constexpr int kMaxPending = 4;
treeOutput *pending[kMaxPending];

void removePending() {
  for (treeOutput *out : pending)
    if (out != nullptr && out->tempName != nullptr) unlink(out->tempName);
}

void addPending(treeOutput *out) {
  static bool registered = false;
  if (!registered) registered = atexit(removePending) == 0;
  for (treeOutput *&slot : pending)
    if (slot == nullptr) {
      slot = out;
      return;
    }
  assert(!"more than four output files pending");
}

void dropPending(treeOutput *out) {
  for (treeOutput *&slot : pending)
    if (slot == out) slot = nullptr;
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

// Closes and removes a temporary file that will not be used, and its name.
void discardTemp(int fd, char *temp) {
  close(fd);
  unlink(temp);
  free(temp);
}

void openInPlace(const char *name, treeOutput *out) {
  out->file = fopen(name, "w");
  if (out->file == nullptr) cannotOpen(name, out->what, errno);
}

// Ends the process after a failed write, close or rename, with the temporary
// file removed.
[[noreturn]] void writingFailed(treeOutput *out, int error) {
  if (out->tempName != nullptr) unlink(out->tempName);
  dropPending(out);
  free(out->tempName);
  out->tempName = nullptr;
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
  int fd = mkstemp(temp);
  if (fd < 0) {
    int error = errno;
    free(temp);
    // A writable file in a directory where no new file can be made, or a name
    // too long to take the temporary suffix, is still written, in place.
    if (error == ENAMETOOLONG ||
        (exists && (error == EACCES || error == EPERM || error == EROFS))) {
      openInPlace(name, out);
      return;
    }
    cannotOpen(name, what, error);
  }
  // The replacement keeps the earlier file's group; where it cannot, the
  // earlier file is written in place instead.
  struct stat made;
  if (exists && (fstat(fd, &made) != 0 ||
                 (made.st_gid != st.st_gid && fchown(fd, (uid_t)-1, st.st_gid) != 0))) {
    discardTemp(fd, temp);
    openInPlace(name, out);
    return;
  }
  if (fchmod(fd, modeForNewFile(&st, exists)) != 0 || (out->file = fdopen(fd, "w")) == nullptr) {
    int error = errno;
    discardTemp(fd, temp);
    cannotOpen(name, what, error);
  }
  out->tempName = temp;
  addPending(out);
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
  if (out->tempName != nullptr && rename(out->tempName, out->finalName) != 0)
    writingFailed(out, errno);
  dropPending(out);
  free(out->tempName);
  out->tempName = nullptr;
}
