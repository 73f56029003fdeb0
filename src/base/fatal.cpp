#include "base/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
FILE *fatalStream = nullptr;  // null: standard output
const char *fatalPrefix = "";
bool fatalThrows = false;
}  // namespace

void setFatalStream(FILE *stream, const char *prefix) {
  fatalStream = stream;
  fatalPrefix = prefix;
}

void setFatalThrows(bool throws) { fatalThrows = throws; }

void endProcess(int code) {
  if (fatalThrows) throw fatalExit{code};
  exit(code);
}

void fatal(int code, const char *format, ...) {
  FILE *stream = fatalStream != nullptr ? fatalStream : stdout;
  fputs(fatalPrefix, stream);
  va_list args;
  va_start(args, format);
  vfprintf(stream, format, args);
  va_end(args);
  fflush(stdout);
  fflush(stream);
  endProcess(code);
}
