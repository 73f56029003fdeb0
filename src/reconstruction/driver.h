// The run driver's pieces: the banner and the argument parser.  `main` (in
// programs/tavrin.cpp) uses them to choose the run, and runQuartetFile
// (quartet_run.h) strings them together with the reader, the reconstruction
// and the output writer.
#ifndef TAVRIN_RECONSTRUCTION_DRIVER_H
#define TAVRIN_RECONSTRUCTION_DRIVER_H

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

// The name the usage texts give the program: argv[0], or "tavrin" when there
// is none.
const char *programName(int argc, char **argv);

#endif
