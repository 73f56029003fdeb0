#include "general/alloc.h"

#include <cstdlib>
#include <new>

#include "general/exit_codes.h"
#include "general/fatal.h"

static thread_local bool failureThrows = false;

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
  if (block == nullptr)
    fatal(EXIT_BAD_INPUT, "ERROR RROR ERROR: Calloc for space %zu failed\n", size);
  return block;
}

void *my_malloc(size_t size) {
  void *block = malloc(size == 0 ? 1 : size);
  if (block == nullptr && failureThrows) throw std::bad_alloc();
  if (block == nullptr)
    fatal(EXIT_BAD_INPUT, "ERROR RROR ERROR: Malloc for space %zu failed\n", size);
  return block;
}

// operator new does not pass the size on, so the message names none.
void onFailedNew() {
  if (failureThrows) throw std::bad_alloc();
  fatal(EXIT_BAD_INPUT,
        "ERROR RROR ERROR: Out of memory: the heap or the address space is exhausted\n");
}
