// What every program sets up before anything else, so that an exhausted
// resource ends the run with a message and an exit code, never a signal: the
// new_handler, a file-size limit that fails a write instead of killing, a last
// word on exceptions nobody caught, and a check at exit that standard output
// took every byte.
#ifndef TAVRIN_BASE_RESOURCE_GUARDS_H
#define TAVRIN_BASE_RESOURCE_GUARDS_H

// Installs for the whole process, and is called first in main, before anything
// is printed or allocated; `program` (borrowed for the life of the process)
// names the program in the message of a failed standard output.
// - operator new's failures go to onFailedNew (base/alloc.h): exit code 8
//   with "ERROR RROR ERROR: Out of memory: ...", or std::bad_alloc in a thread
//   whose failures throw.
// - SIGXFSZ is ignored: a write past a file-size limit fails with EFBIG, and
//   the output file's own error follows (exit code 9, an earlier file left as
//   it was, no temporary file left).
// - An exception nobody catches: a std::bad_alloc ends the process as
//   onFailedNew does; a std::system_error of a thread the system would not
//   start prints "ERROR RROR ERROR: No thread could be started: <reason>" and
//   ends it with exit code 8; anything else aborts, as without this.
// - At exit, after every other exit handler, standard output is flushed; when
//   a write to it failed (a full disk, a file-size limit, /dev/full),
//   "<program>: writing to standard output failed" goes to standard error and
//   the exit code becomes 9, whatever it was.
void guardResources(const char *program);

#endif
