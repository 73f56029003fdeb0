// The one way a Tavrin routine ends the process on a fatal condition.
#ifndef TAVRIN_FATAL_H
#define TAVRIN_FATAL_H

// Prints the formatted message on standard output, flushes it and ends the
// process with `code`.  Never returns.
[[noreturn]] void fatal(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
