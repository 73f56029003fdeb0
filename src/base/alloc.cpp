#include "base/alloc.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "base/exit_codes.h"
#include "base/fatal.h"

static thread_local bool failureThrows = false;

// Only the first thread whose allocation fails ends the process: another that
// fails while it does waits for the end, so that exit never runs in two
// threads at once.  The first may fail again on its way out and goes on.
static std::atomic<bool> ending(false);
static thread_local bool endingHere = false;

static void waitUnlessFirstToEnd() {
  if (endingHere) return;
  if (ending.exchange(true))
    for (;;) pause();
  endingHere = true;
}

void throwOnFailedAllocation() { failureThrows = true; }

bool setFailedAllocationThrows(bool throws) {
  bool before = failureThrows;
  failureThrows = throws;
  return before;
}

// A request for zero bytes asks for one, so that a null result always means an
// exhausted heap and never the C library's choice for empty blocks.
void *my_calloc(size_t count, size_t size) {
  void *block = (count == 0 || size == 0) ? calloc(1, 1) : calloc(count, size);
  if (block == nullptr && failureThrows) throw std::bad_alloc();
  if (block == nullptr) {
    waitUnlessFirstToEnd();
    fatal(EXIT_BAD_INPUT, "ERROR RROR ERROR: Calloc for space %zu failed\n", size);
  }
  return block;
}

void *my_malloc(size_t size) {
  void *block = malloc(size == 0 ? 1 : size);
  if (block == nullptr && failureThrows) throw std::bad_alloc();
  if (block == nullptr) {
    waitUnlessFirstToEnd();
    fatal(EXIT_BAD_INPUT, "ERROR RROR ERROR: Malloc for space %zu failed\n", size);
  }
  return block;
}

// operator new does not pass the size on, so the message names none.
void onFailedNew() {
  if (failureThrows) throw std::bad_alloc();
  waitUnlessFirstToEnd();
  fatal(EXIT_BAD_INPUT,
        "ERROR RROR ERROR: Out of memory: the heap or the address space is exhausted\n");
}
