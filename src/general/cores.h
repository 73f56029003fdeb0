// How many threads a run may use: the cores the process may run on, and the
// most that a threads= key accepts.
#ifndef TAVRIN_GENERAL_CORES_H
#define TAVRIN_GENERAL_CORES_H

// The most threads a threads= key may ask for.
constexpr int kMaxThreads = 1024;

// The cores this process may run on (its CPU affinity), at least 1.
int usableCores();

#endif
