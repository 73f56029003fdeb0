// How many threads a run may use: the cores the process may run on, the most
// that a threads= key accepts, and a way to run one job on each; and the
// seed= values of the runs that draw from seeds of their own.
#ifndef TAVRIN_BASE_CORES_H
#define TAVRIN_BASE_CORES_H

#include <cstdint>
#include <functional>

// The most threads a threads= key may ask for.
constexpr int kMaxThreads = 1024;

// Reads a threads= value: a whole number from 1 to kMaxThreads in decimal
// digits, nothing after it.  Returns false, leaving *threads alone, otherwise.
bool readThreadCount(const char *text, int *threads);

// Reads a seed= value: decimal digits only, nothing after them, at most
// 2^64 - 1.  Returns false, leaving *seed alone, otherwise.
bool readSeed(const char *text, uint64_t *seed);

// The cores this process may run on (its CPU affinity), from 1 to kMaxThreads.
int usableCores();

// Runs job(k) for k = 0..threads-1, each on a thread of its own when threads >
// 1, in the calling thread when it is 1; returns when every job is done.  Jobs
// the system gives no thread for (an address-space limit, say) run on the
// calling thread after the others, so every job must stand alone.
void runOnThreads(int threads, const std::function<void(int)> &job);

#endif
