// The one way a Tavrin routine ends the process on a fatal condition.
#ifndef TAVRIN_FATAL_H
#define TAVRIN_FATAL_H

#include <cstdio>

// Prints the formatted message on the fatal stream (standard output unless a
// program chose another), flushes standard output and that stream and ends the
// process with `code`.  Never returns.
[[noreturn]] void fatal(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Sends later fatal messages to `stream`, each after `prefix` (borrowed; may be
// empty).  The companion tools choose standard error and their own name,
// because their standard output carries results only.
void setFatalStream(FILE *stream, const char *prefix);

#endif
