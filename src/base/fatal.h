// The one way a Tavrin routine ends the process on a fatal condition, and the
// hook that lets a driver running many inputs in one process survive it.
#ifndef TAVRIN_BASE_FATAL_H
#define TAVRIN_BASE_FATAL_H

#include <cstdio>

// Ends a running progress line (breakProgressLine, base/progress_line.h),
// prints the formatted message on the fatal stream (standard output unless a
// program chose another), and on the copy stream when one is chosen, flushes
// standard output and those streams and ends the process with `code` through
// endProcess.  Never returns.
[[noreturn]] void fatal(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Sends later fatal messages to `stream`, each after `prefix` (borrowed; may be
// empty).  The companion tools choose standard error and their own name,
// because their standard output carries results only.
void setFatalStream(FILE *stream, const char *prefix);

// Sends every later fatal message to `stream` too (null: no copy, the
// default), after the fatal stream has it, with the same prefix.  The copy is
// left out when both streams write to one file or terminal, so that a user
// reading both there sees the message once.  tavrin's gene-tree run and fast
// mode copy to standard error, so that a user who sends standard output to a
// log still sees what went wrong.
void setFatalCopy(FILE *stream);

// ---- in-process drivers -------------------------------------------------

// What endProcess throws once a driver has asked for it: the exit code the
// process would have ended with.
struct fatalExit {
  int code;
};

// Ends the process with exit(code); after setFatalThrows(true), throws
// fatalExit{code} instead.  Whatever the caller still held (open files,
// records that live until the process ends) is left to the catcher.
[[noreturn]] void endProcess(int code);

// Sets what endProcess calls with the code before it ends the process (null:
// nothing, the default).  A run over several MPI ranks ends the whole job
// there, so that no rank waits on one that has gone.
void setProcessEnd(void (*end)(int code));

// Chooses how endProcess ends (false, the default: exit).  Meant for a driver
// that feeds many inputs to the readers in one process, such as the fuzz
// targets; no program calls it.
void setFatalThrows(bool throws);

#endif
