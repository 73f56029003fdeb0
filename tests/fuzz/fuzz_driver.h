// What every fuzz target shares: inputs as files in memory that the readers
// open by name, and one input at a time run to its end in the process that
// runs them all.  A fatal condition throws instead of ending the process
// (base/fatal.h); what the input left behind is then cleaned up here, so
// that every input starts from the same state and memory stays bounded:
// - every FILE the input opened and did not close is closed (a compressed
//   file's reading thread stops with it);
// - on the fatal path, every heap block the input allocated and still holds
//   is released: the routines that ended early had no chance to, and on the
//   way to exit() nothing is freed either.  The valid path is left to
//   LeakSanitizer, except for what a target releases itself;
// - the private working directory, where runs write their log and outputs,
//   is emptied; rand() is seeded with 1, as in a fresh process.
#ifndef TAVRIN_FUZZ_DRIVER_H
#define TAVRIN_FUZZ_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/fatal.h"

// ---- the process ----------------------------------------------------------

// Once, before any input: fatal() throws from now on, standard output gets its
// buffer and the time zone is read (blocks that live until the process ends
// must not be made by an input whose blocks are released), the process moves
// into a new directory under $TMPDIR (or /tmp), removed again at exit, and
// the allocation watch is set up.
void startFuzzProcess();

// ---- input files ----------------------------------------------------------

// A file in memory.  `path` is /proc/self/fd/N, which the readers open as
// any other file name: a new descriptor from the start of the text.
struct memoryFile {
  int fd;
  std::string path;
};

// Makes an empty file in memory; `name` shows in /proc only.
memoryFile makeMemoryFile(const char *name);

// Replaces the file's text by `size` bytes at `data`.
void fillMemoryFile(const memoryFile &file, const uint8_t *data, size_t size);

// Splits `size` bytes at `data` at every NUL into at most `most` parts (the
// last part keeps any further NUL).
std::vector<std::string> splitAtNul(const uint8_t *data, size_t size, size_t most);

// Whether a run of decimal digits in the bytes has a value above `low` and at
// most `high`.  The toolkit's tables have an entry for every id up to the
// largest one read: an id of 2^31 - 9 costs 8 to 16 GB of address space, and
// under AddressSanitizer gigabytes of shadow memory and seconds.  Targets
// pass such inputs over.
bool holdsNumberBetween(const uint8_t *data, size_t size, long long low, long long high);

// ---- one input ------------------------------------------------------------

void beginInput();
void endInput(bool releaseHeld);

// Runs `body` as one input: returns -1 when it returned, or the exit code of
// the fatal condition that ended it.  Cleans up as the opening comment says;
// with `releaseAlways` the blocks still held are released on the valid path
// too, for a whole run whose records live until the process ends.
template <class Body>
int runInput(Body body, bool releaseAlways = false) {
  beginInput();
  int code = -1;
  try {
    body();
  } catch (const fatalExit &e) {
    code = e.code;
  }
  endInput(code >= 0 || releaseAlways);
  return code;
}

// Between these two, inputs run unwatched: whatever lives as long as the
// process (a cached thread stack, a pool made on first use) is made by them
// rather than by an input whose blocks are released, and what they leave is
// not reported as a leak.  Targets run a valid input or two so at start.
void beginWarmUp();
void endWarmUp();

// Aborts, naming `what`, when `code` (from runInput) is neither -1 nor one of
// `allowed`: bad input must end with the code the reader documents.
void expectExit(int code, std::initializer_list<int> allowed, const char *what);

// Releases every block of exactly `size` bytes that the current input
// allocated and still holds: for records the program keeps until it ends.
// Returns how many it released.
size_t releaseHeldBlocksOfSize(size_t size);

#endif
