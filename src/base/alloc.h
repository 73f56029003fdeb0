// Guarded allocation: every list record and table of a run comes from here.
// Neither routine returns null, so no caller tests the result.  A thread that
// runs work another thread may redo (a cut run ahead of its turn) can have a
// failure throw std::bad_alloc instead of ending the process.  The standard
// containers' allocations (operator new) fail the same way once a program has
// installed onFailedNew (base/resource_guards.h).
#ifndef TAVRIN_BASE_ALLOC_H
#define TAVRIN_BASE_ALLOC_H

#include <cstddef>

// Allocates a zero-filled block of count * size bytes; the caller releases it
// with free.  When the heap gives no block (or count * size does not fit in a
// size_t) it prints "ERROR RROR ERROR: Calloc for space %d failed" with the
// element size (the second argument, not the count or the total) and ends the
// process with exit code 8.  Sizes are printed whole, which for any size that
// fits in an int is what "%d" prints.
void *my_calloc(size_t count, size_t size);

// Allocates an uninitialised block of size bytes; the caller releases it with
// free.  On failure prints "ERROR RROR ERROR: Malloc for space %d failed" with
// the size and ends the process with exit code 8.
void *my_malloc(size_t size);

// From now on, in the calling thread only, a failed allocation throws
// std::bad_alloc without a message instead of ending the process.
void throwOnFailedAllocation();

// Sets whether a failed allocation of the calling thread throws (true) or ends
// the process (false); returns the setting it replaces, so that a thread can
// throw for one step and go back.
bool setFailedAllocationThrows(bool throws);

// The new_handler: operator new calls it when the heap gives no block.  In a
// thread whose failures throw it throws std::bad_alloc; otherwise it prints
// "ERROR RROR ERROR: Out of memory: the heap or the address space is
// exhausted" on the fatal stream and ends the process with exit code 8.
void onFailedNew();

// Whichever of these three ends the process, only the first thread to fail
// prints and exits; a thread that fails after it waits for the end.

#endif
