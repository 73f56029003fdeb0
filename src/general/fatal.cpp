/*
 * Prints to standard output, flushes it, then exits through the atexit handlers.
 */
#include "general/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void fatal(int code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  fflush(stdout);
  exit(code);
}
