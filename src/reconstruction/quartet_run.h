// The default run, from a quartet file to a tree file: the reader, one
// reconstruction over every species the file names, and the Newick writer,
// with the run's lines on standard output.  Kept apart from the rest of the
// run driver so that a test build can link a copy of it with another reader.
#ifndef TAVRIN_RECONSTRUCTION_QUARTET_RUN_H
#define TAVRIN_RECONSTRUCTION_QUARTET_RUN_H

#include "reconstruction/quartet_search.h"

// With search=deep, the maker of the trees whose clusters the program adds
// to the design's and the climb's; null (the default) for none.  The program
// sets it before the run.
extern moreSearchTrees quartetRunMoreTrees;

// Reads `qrtFile`, reconstructs the tree on the threads= of the arguments
// (readRunThreads in driver.h) and writes it to `treeFile`, which is opened
// only after the reconstruction has returned, so a run that ends early never
// touches it.  Returns 0; every failure ends the process with its message and
// exit code.
int runQuartetFile(int argc, char **argv, const char *qrtFile, const char *treeFile);

#endif
