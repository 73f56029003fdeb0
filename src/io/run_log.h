// The run log and the strict allocation guard: diagnostic services that a
// reconstruction run itself does not call.
#ifndef TAVRIN_IO_RUN_LOG_H
#define TAVRIN_IO_RUN_LOG_H

#include <cstddef>

// Name of the run log, in the working directory, always opened for appending
// so that the entries of all runs accumulate.
constexpr const char *kRunLog = "ZELT.log";

// Appends a dated entry to the run log: a separator (two line ends, 30 dashes,
// a line end), then "<month> <day> <time>. " and `message` as given, with no
// line end added.  A day of the month below 10 is written with one digit.  A
// run log that cannot be opened is named on standard output, and the entry is
// printed there instead; the process goes on.
void log_msg(const char *message);

// Allocates a zero-filled block of count * size bytes for the caller to store
// in `pointer`, which must still be empty: a set pointer prints "try to
// allocate a non empty ptr " and ends the process with exit code 4 before
// anything is allocated.  An exhausted heap fails an assertion.
void *MY_CALLOC(const void *pointer, size_t count, size_t size);

#endif
