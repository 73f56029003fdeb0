// The output tree file.  A new file, or an earlier plain file of the user's own,
// is written under a temporary name in the same directory and renamed over the
// final name only when every byte is written and the file is closed, so a
// failed run never damages an earlier file of that name.  Anything else (a
// device, a pipe, a symbolic link, a file with several hard links or another
// owner) is written in place, as fopen(name, "w") would write it.  A process
// that ends while a temporary file is still pending removes it on its way out:
// on any `exit`, and on SIGTERM, SIGINT or SIGHUP, whose handler (installed
// with the first temporary file, over a default disposition only, so a signal
// the process was started ignoring stays ignored) removes every pending file
// in whichever thread takes the signal and then ends the process by that same
// signal.  Only SIGKILL or an abort leaves a `<name>.tmpXXXXXX` behind.
#ifndef TAVRIN_IO_ATOMIC_OUTPUT_FILES_H
#define TAVRIN_IO_ATOMIC_OUTPUT_FILES_H

#include <cstdio>

struct treeOutput {
  FILE *file;             // open for writing
  const char *finalName;  // borrowed: the name the user gave
  char *tempName;         // allocated; null when the file is written in place
  const char *what;       // borrowed: the file's name in messages
};

// Opens the output file `name` for writing into *out.  When it cannot be
// opened, prints "ERROR ERROR ERROR: cannot open the output tree file ..." and
// ends the process with exit code 9, leaving any existing file untouched.
void openTreeOutput(const char *name, treeOutput *out);

// As openTreeOutput, for any output file: `what` names it in the messages
// ("output tree file" for the run's tree).  At most eight files are pending at
// once.
void openOutputFile(const char *name, const char *what, treeOutput *out);

// Flushes and closes the file and, when it was written under a temporary name,
// renames it over the final name.  When any write, the close or the rename
// failed, removes the temporary file, prints "ERROR ERROR ERROR: writing the
// output tree file ... failed" and ends the process with exit code 9.
void closeTreeOutput(treeOutput *out);

// The two halves of closeTreeOutput, so that several files can all be written
// out before any replaces its earlier file.  `finishOutputFile` flushes and
// closes; `commitOutputFile` renames.  Each fails as closeTreeOutput does.
void finishOutputFile(treeOutput *out);
void commitOutputFile(treeOutput *out);

#endif
