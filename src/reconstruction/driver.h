// The run driver's pieces: the banner and the argument parser.  `main` (in
// programs/tavrin.cpp) uses them to choose the run, and runQuartetFile
// (quartet_run.h) strings them together with the reader, the reconstruction
// and the output writer.
#ifndef TAVRIN_RECONSTRUCTION_DRIVER_H
#define TAVRIN_RECONSTRUCTION_DRIVER_H

#include <string>

// Printed first by every run.
extern const char kBanner[];

// The output tree file when no otre= argument is given, in the working directory.
extern const char kDefaultTreeFile[];

// Examines every argument after the program name, first to last: one that
// starts with exactly "qrtt=" sets *qrtFile, one that starts with exactly
// "otre=" sets *outFile, each to the text after its key (which may be empty);
// the last occurrence wins and any other argument is ignored.  Sets *qrtFile to
// null first and leaves *outFile alone unless an otre= argument is present.
// The names point into argv.  Without a quartet file prints the usage texts and
// ends the process with exit code 2.
void parseParms(int argc, char **argv, char **qrtFile, char **outFile);

// The threads= argument of a run (the last one wins): the number of threads
// its ratio searches may use, by default the cores the process may use.  A
// value that is not a whole number from 1 to kMaxThreads prints the error
// and a usage text naming the key and ends the process with exit code 2.
// Threads never change the run's output, only how soon it comes.
int readRunThreads(int argc, char **argv);

// ---- the keys of a run ---------------------------------------------------

// One key a run takes, as its usage line and `tavrin --help` show it.  Each
// run keeps its keys in one list (kQuartetRunKeys below, kGeneRunKeys in
// genes_run.h, kFastRunKeys in fast/fast_run.h), ended by an entry with a null
// key; a key added to a run is one more entry there, which the run then
// accepts (where it refuses unknown keys) and its usage and --help show.
struct runKey {
  const char *key;       // with its '=': "otre="
  const char *value;     // what the usage shows after it: "<output tree name>"
  const char *fallback;  // "(def ZELTtree.dat)" after the value; "" for none
  bool required;         // shown without brackets
  const char *help;      // its line in --help, without a line end
};

// The default run's keys: qrtt=, otre=, threads=.  It ignores any other
// argument, so this list only feeds --help.
extern const runKey kQuartetRunKeys[];

// The keys' part of a usage line: each key with its value (and its default,
// in brackets, when not required), one blank apart, in list order.
std::string keysUsage(const runKey keys[]);

// The keys' part of --help: per key, two blanks, the key and its value on
// one line, then six blanks and its help line.
std::string keysHelp(const runKey keys[]);

// The first of argv[1..argc-1] that is no key=value argument of `keys`:
// without '=', or its text up to and with the first '=' is no listed key.
// Null when every argument is one.
const char *unknownArgument(int argc, char **argv, const runKey keys[]);

// The name the usage texts give the program: argv[0], or "tavrin" when there
// is none.
const char *programName(int argc, char **argv);

#endif
