/*
 * Prints a last message and ends the process, steered by file-wide settings that the setters fill
 * in beforehand. The message goes to the main stream, then to the copy, and only then does
 * endProcess throw, or call the hook and exit.
 */
#include "base/fatal.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "base/progress_line.h"

namespace {
FILE *fatalStream = nullptr;  // null: standard output
const char *fatalPrefix = "";
bool fatalThrows = false;
FILE *copyStream = nullptr;
void (*processEnd)(int) = nullptr;

// Whether the two streams write to one file, pipe or terminal.
bool sameFile(FILE *a, FILE *b) {
  // Device and inode together identify a file; if either fstat fails the streams count as
  // different, so a message may appear twice but is not lost.
  struct stat sa, sb;
  if (fstat(fileno(a), &sa) != 0 || fstat(fileno(b), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
}  // namespace

void setFatalStream(FILE *stream, const char *prefix) {
  fatalStream = stream;
  fatalPrefix = prefix;
}

void setFatalCopy(FILE *stream) { copyStream = stream; }

void setFatalThrows(bool throws) { fatalThrows = throws; }

void setProcessEnd(void (*end)(int code)) { processEnd = end; }

void endProcess(int code) {
  // Tested first, so a throwing driver never triggers the hook.
  if (fatalThrows) throw fatalExit{code};
  if (processEnd != nullptr) processEnd(code);
  exit(code);
}

void fatal(int code, const char *format, ...) {
  // The message starts on a line of its own, never after a progress text.
  breakProgressLine();
  FILE *stream = fatalStream != nullptr ? fatalStream : stdout;
  fputs(fatalPrefix, stream);
  va_list args, copyArgs;
  va_start(args, format);
  // The first vfprintf uses up args, so the second needs its own copy, taken beforehand.
  va_copy(copyArgs, args);
  vfprintf(stream, format, args);
  va_end(args);
  fflush(stdout);
  fflush(stream);
  if (copyStream != nullptr && copyStream != stream && !sameFile(copyStream, stream)) {
    fputs(fatalPrefix, copyStream);
    vfprintf(copyStream, format, copyArgs);
    fflush(copyStream);
  }
  va_end(copyArgs);
  endProcess(code);
}
